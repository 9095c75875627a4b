// A program that only waits. The end-to-end tests copy it to the paths whose
// processes Velmora should see. It ends with its parent, or after a minute at
// most, so that a test that dies leaves nothing running.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  alarm(60);
  for (;;) pause();
}
