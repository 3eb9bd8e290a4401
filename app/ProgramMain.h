#pragma once
// The program's entry behind main(): installs the hooks of the parts built on top of the game and runs the
// game's entry with the command line's words.

int VelvetRunMain(int argc, char** argv);
