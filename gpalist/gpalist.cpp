// gpalist: reads three-line student records from a file, keeps them in a
// list in descending order of GPA, shows every new record and the whole
// list on the console, and writes the final list into an output file.
#include "fieldio/options.h"
#include "fieldio/rtl.h"
#include "fieldio/statements.h"

using namespace fieldio;

struct STUDENT;
using NEXTRECORD = STUDENT *;

// The link and the numbers go before the name, so that what a listing
// reads of a record (all but the name's unused tail) is in its first
// cache line; no output depends on the order of the fields.
struct STUDENT {
  NEXTRECORD NEXT;
  REAL GPA;
  SMALLINT AGE;
  SHORTSTRING<255> SURNAME;
};

NEXTRECORD BOOK;
TEXT INFILE;
TEXT OUTFILE;
SHORTSTRING<255> TEMPNAME;
SHORTSTRING<255> INFILENAME;
SHORTSTRING<255> OUTFILENAME;
SMALLINT TEMPAGE;
REAL TEMPGPA;
NEXTRECORD TEMPSTU;

// What --help shows.
const char *const USAGE =
    "Usage: gpalist\n"
    "   or: gpalist --help | --version\n"
    "\n"
    "Reads student records from a file, three lines each (surname, age, GPA),\n"
    "shows each new record and the whole list, highest GPA first, and writes\n"
    "the final list into an output file.\n"
    "\n"
    "It asks two questions and reads each answer on the next line:\n"
    "  What is the name of the file where the data is stored?\n"
    "  What name would you like the output file to have?\n"
    "A name is relative to the current directory; Enter alone means the console.\n"
    "\n"
    "Exit status: 0 done, 2 bad argument, else the number of the run-time error.\n"
    "Full documentation: man gpalist\n";

// What --version shows; the build gives the package and its version.
const char *const VERSION = "gpalist (" GPA_PACKAGE ") " GPA_VERSION;

// A record goes before the head only when strictly greater; otherwise in
// front of the first later record that is not greater than it.
void INSERT(NEXTRECORD ENTRY) {
  if (BOOK == nullptr) {
    BOOK = ENTRY;
    return;
  }
  if (ENTRY->GPA > BOOK->GPA) {
    ENTRY->NEXT = BOOK;
    BOOK = ENTRY;
    return;
  }
  NEXTRECORD TEMP = BOOK;
  while (TEMP->NEXT != nullptr && ENTRY->GPA < TEMP->NEXT->GPA)
    TEMP = TEMP->NEXT;
  ENTRY->NEXT = TEMP->NEXT;
  TEMP->NEXT = ENTRY;
}

void WRITETOSCREEN() {
  NEXTRECORD TEMP = BOOK;
  while (TEMP != nullptr) {
    WRITELN(OUTPUT, TEMP->SURNAME, ' ', TEMP->AGE, ' ', FIXED(TEMP->GPA, 5, 3));
    TEMP = TEMP->NEXT;
  }
}

void WRITETOFILE() {
  NEXTRECORD TEMP = BOOK;
  while (TEMP != nullptr) {
    WRITELN(OUTFILE, TEMP->SURNAME, ' ', TEMP->AGE, ' ', FIXED(TEMP->GPA, 5, 3));
    TEMP = TEMP->NEXT;
  }
}

void MAINPROGRAM() {
  COMMANDLINE("gpalist", VERSION, USAGE);
  BOOK = nullptr;

  WRITE(OUTPUT, "This program is going to retrieve data from an input file that");
  WRITE(OUTPUT, " you specify, store the data in a list of records while ");
  WRITE(OUTPUT, "displaying the progress, and finally store the data in an output");
  WRITELN(OUTPUT, " file that you specify.");
  WRITELN(OUTPUT);

  WRITELN(OUTPUT, "What is the name of the file where the data is stored?");
  READLN(INPUT, INFILENAME);
  ASSIGN(INFILE, INFILENAME);
  RESET(INFILE);
  IOCHECK();

  WRITELN(OUTPUT, "What name would you like the output file to have?");
  READLN(INPUT, OUTFILENAME);
  ASSIGN(OUTFILE, OUTFILENAME);
  REWRITE(OUTFILE);
  IOCHECK();

  // The end-of-file test follows the body: even an empty file is read as
  // one record.
  bool FINISHED;
  do {
    NEW(TEMPSTU);

    READLN(INFILE, TEMPNAME);
    // The age must fit a SMALLINT before the rest of its line is skipped.
    READLN(INFILE, TEMPAGE);
    READLN(INFILE, TEMPGPA);

    TEMPSTU->SURNAME = TEMPNAME;
    TEMPSTU->AGE = TEMPAGE;
    TEMPSTU->GPA = TEMPGPA;
    TEMPSTU->NEXT = nullptr;

    WRITELN(OUTPUT, "New Record Is: ", TEMPSTU->SURNAME, ' ', TEMPSTU->AGE, ' ',
            FIXED(TEMPSTU->GPA, 5, 3));
    INSERT(TEMPSTU);
    WRITELN(OUTPUT);
    WRITELN(OUTPUT, "Array of data appears as follows.");
    WRITETOSCREEN();
    WRITELN(OUTPUT);

    FINISHED = ATEOF(INFILE);
    IOCHECK();
  } while (!FINISHED);

  WRITETOFILE();
  CLOSE(INFILE);
  IOCHECK();
  CLOSE(OUTFILE);
  IOCHECK();

  WRITE(OUTPUT, "The input file used was \"", INFILENAME, "\" and the output file used");
  WRITELN(OUTPUT, " was \"", OUTFILENAME, "\". The program is now successfully finished.");
}
