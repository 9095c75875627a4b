/* A program that only waits. scripts/bench.sh copies it into many folders
   and starts every copy, so that the process list holds many distinct image
   paths. It ends by itself after the seconds given (600 by default), so that
   an interrupted benchmark leaves nothing running for long. */
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  alarm(argc > 1 ? (unsigned)atoi(argv[1]) : 600u);
  for (;;) pause();
}
