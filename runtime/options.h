// The command line. The programs take no arguments, but answer the two
// that every command answers.
#pragma once

// main's arguments, kept by the start-up.
extern int ARGCOUNT;
extern char **ARGVALUES;

// With no argument: nothing. With --help alone: the usage text on OUTPUT,
// then exit 0; with --version alone: the name and version, then exit 0;
// with anything else: one line on ERROUTPUT naming --help, then exit 2.
// The usage text is lines ended by '\n'; each is written with OUTPUT's
// own line end.
void COMMANDLINE(const char *name, const char *usage);
