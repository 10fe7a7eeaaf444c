// The steps of start-up, in the order startUp takes them.
#pragma once

// Every setting at its default, every program-wide record at its start value.
void setInitialValues();

// Reads the current directory into loggedDir (210 when it cannot); it then
// becomes the search root as well.
void readLoggedDir();

// Reads the switches in their order: each word that begins with "/" goes to
// parseSwitch; where the platform says so, a word begun with "-" and a word
// after the first that is no switch are refused (204) in their places.
void parseSwitches();

// Changes to the search root and back to the logged directory (213, 216).
void checkDirectories();

// From the redirection test to the opened command file (219 to 228).
void prepareWorkFiles();

// Refuses existing save and list files, and an existing host list, unless
// overwriting is on (207).
void guardOutputFiles();

// Makes the host list, where one is asked for, before any work: one that
// cannot be made stops the run.
void makeHostList();
