// gpasort: reads student records from a file, one per line, appends each to
// a list, makes one exchange pass that moves higher GPAs toward the head,
// and shows the whole list after every record, in a file and on the console.
#include <cstring>

#include "fieldio/options.h"
#include "fieldio/rtl.h"
#include "fieldio/statements.h"

using namespace fieldio;

struct ROSTERNODE {
  SHORTSTRING<20> LASTNAME;
  SMALLINT STUDENTAGE;
  REAL STUDENTGPA;
  ROSTERNODE *LINK;
};

SHORTSTRING<255> INPUTNAME;
SHORTSTRING<255> OUTPUTNAME;
TEXT INPUTFILE;
TEXT OUTPUTFILE;
ROSTERNODE *ROSTERHEAD;
ROSTERNODE *ROSTERTAIL;
ROSTERNODE *CURRENTNODE;
ROSTERNODE *THISNODE;
ROSTERNODE *NEXTNODE;
SMALLINT PASSES;
SMALLINT PASS;
SHORTSTRING<255> SWAPNAME;
SMALLINT SWAPAGE;
REAL SWAPGPA;

// What --help shows.
const char *const USAGE =
    "Usage: gpasort\n"
    "   or: gpasort --help | --version\n"
    "\n"
    "Reads student records from a file, one a line: the last name in columns\n"
    "1 to 20, then the age and the GPA. After each record it makes one exchange\n"
    "pass that moves higher GPAs up, then shows the list on the console and\n"
    "adds it to an output file.\n"
    "\n"
    "It asks two questions, each answered on the same line:\n"
    "  Please enter the input file name (Ex. file.txt):\n"
    "  Please enter the output file name (Ex. file.txt):\n"
    "A name is relative to the current directory; Enter alone means the console.\n"
    "\n"
    "Exit status: 0 done, 2 bad argument, else the number of the run-time error.\n"
    "Full documentation: man gpasort\n";

// What --version shows; the build gives the package and its version.
const char *const VERSION = "gpasort (" GPA_PACKAGE ") " GPA_VERSION;

char UPCASE(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// A string copied into one of capacity N keeps at most N characters.
template <int N, int M>
void STRASSIGN(SHORTSTRING<N> &DEST, const SHORTSTRING<M> &SOURCE) {
  const uint8_t LEN = SOURCE.LEN < N ? SOURCE.LEN : N;
  std::memcpy(DEST.CH, SOURCE.CH, LEN);
  DEST.LEN = LEN;
}

void MAINPROGRAM() {
  COMMANDLINE("gpasort", VERSION, USAGE);
  WRITELN(OUTPUT);
  WRITELN(OUTPUT, "STARTING PROGRAM");
  WRITELN(OUTPUT);
  WRITELN(OUTPUT, "This program reads a given file of Student Records and sorts and prints them to");
  WRITELN(OUTPUT, "the screen and an output file.  A Student Record includes Last name, age, and GPA.");
  WRITE(OUTPUT, "Please enter the input file name (Ex. file.txt): ");
  READLN(INPUT, INPUTNAME);
  WRITE(OUTPUT, "Please enter the output file name (Ex. file.txt): ");
  READLN(INPUT, OUTPUTNAME);
  WRITELN(OUTPUT, "The input file is: ", INPUTNAME);
  WRITELN(OUTPUT, "The output file is: ", OUTPUTNAME);
  WRITELN(OUTPUT);

  ASSIGN(INPUTFILE, INPUTNAME);
  RESET(INPUTFILE);
  IOCHECK();
  ASSIGN(OUTPUTFILE, OUTPUTNAME);
  REWRITE(OUTPUTFILE);
  IOCHECK();
  PASSES = 1;

  for (;;) {
    const bool ATEND = ATEOF(INPUTFILE);
    IOCHECK();
    if (ATEND) break;

    NEW(CURRENTNODE);
    // An age that does not fit the record is an error, not a wrapped value,
    // and it ends the program before the GPA is read.
    READLN(INPUTFILE, CURRENTNODE->LASTNAME, CURRENTNODE->STUDENTAGE, CURRENTNODE->STUDENTGPA);

    // An empty name has no first character to capitalise.
    if (CURRENTNODE->LASTNAME.LEN > 0)
      CURRENTNODE->LASTNAME.CH[0] = UPCASE(CURRENTNODE->LASTNAME.CH[0]);
    WRITELN(OUTPUT, "Reading in from ", INPUTNAME, ": ", CURRENTNODE->LASTNAME, ' ',
            CURRENTNODE->STUDENTAGE, ' ', FIXED(CURRENTNODE->STUDENTGPA, 3, 2));

    CURRENTNODE->LINK = nullptr;
    if (ROSTERHEAD == nullptr)
      ROSTERHEAD = CURRENTNODE;
    else
      ROSTERTAIL->LINK = CURRENTNODE;
    ROSTERTAIL = CURRENTNODE;

    // The pass moves payloads, never links, so the chain keeps its order.
    THISNODE = ROSTERHEAD;
    NEXTNODE = THISNODE->LINK;
    for (PASS = 1; PASS <= PASSES; ++PASS) {
      while (NEXTNODE != nullptr) {
        if (!(THISNODE->STUDENTGPA >= NEXTNODE->STUDENTGPA)) {
          STRASSIGN(SWAPNAME, THISNODE->LASTNAME);
          SWAPAGE = THISNODE->STUDENTAGE;
          SWAPGPA = THISNODE->STUDENTGPA;
          STRASSIGN(THISNODE->LASTNAME, NEXTNODE->LASTNAME);
          THISNODE->STUDENTAGE = NEXTNODE->STUDENTAGE;
          THISNODE->STUDENTGPA = NEXTNODE->STUDENTGPA;
          STRASSIGN(NEXTNODE->LASTNAME, SWAPNAME);
          NEXTNODE->STUDENTAGE = SWAPAGE;
          NEXTNODE->STUDENTGPA = SWAPGPA;
        }
        THISNODE = NEXTNODE;
        NEXTNODE = THISNODE->LINK;
      }
    }

    WRITELN(OUTPUTFILE, "Current contents of linked list: ");
    WRITELN(OUTPUT, "Current contents of linked list: ");
    CURRENTNODE = ROSTERHEAD;
    while (CURRENTNODE != nullptr) {
      WRITELN(OUTPUTFILE, CURRENTNODE->LASTNAME, ' ', CURRENTNODE->STUDENTAGE, ' ',
              FIXED(CURRENTNODE->STUDENTGPA, 3, 2));
      WRITELN(OUTPUT, CURRENTNODE->LASTNAME, ' ', CURRENTNODE->STUDENTAGE, ' ',
              FIXED(CURRENTNODE->STUDENTGPA, 3, 2));
      CURRENTNODE = CURRENTNODE->LINK;
    }
    WRITELN(OUTPUTFILE);
    WRITELN(OUTPUT);
  }

  WRITELN(OUTPUT, "Just a reminder that:");
  WRITELN(OUTPUT, "The input file is: ", INPUTNAME);
  WRITELN(OUTPUT, "The output file is: ", OUTPUTNAME);
  WRITELN(OUTPUT);
  WRITELN(OUTPUT, "END OF PROGRAM");
  CLOSE(INPUTFILE);
  IOCHECK();
  CLOSE(OUTPUTFILE);
  IOCHECK();
}
