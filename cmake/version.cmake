# The package's name and version: the main project's, and what the
# programs' --version shows in every build, the fuzz project's included.
set(GPA_PACKAGE gpa-student-tools)
set(GPA_VERSION 1.0.0)
