// Stands in for an office converter that never finishes: it takes any arguments and waits
// until it is killed.
#include <unistd.h>

int main() {
    for (;;) pause();
}
