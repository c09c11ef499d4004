# The output files of the two worked examples (examples/*/students.txt),
# for the shell tests that run a program as a user gets it: sourced.
#   expected_ranked    what gpalist writes into its output file
#   expected_report    what gpasort writes into its output file

expected_ranked() {
  printf '%s\r\n' "Clark 22 4.000" "Evans 23 4.000" "Davis 21 3.500" \
    "Adams 20 3.500" "Baker 19 2.750"
}

# Four snapshots, 18 lines.
expected_report() {
  printf '%s\r\n' "Current contents of linked list: " "Adams                19 3.00" ""
  printf '%s\r\n' "Current contents of linked list: " "Adams                19 3.00" \
    "Baker                20 2.50" ""
  printf '%s\r\n' "Current contents of linked list: " "Adams                19 3.00" \
    "Clark                22 3.75" "Baker                20 2.50" ""
  printf '%s\r\n' "Current contents of linked list: " "Clark                22 3.75" \
    "Adams                19 3.00" "Diaz                 21 4.00" "Baker                20 2.50" ""
}
