// The board: the door's entry, its screen and the posts.
#pragma once

// The program entry; ends the program through dos_exit.
int door_main(int argc, char** argv);
