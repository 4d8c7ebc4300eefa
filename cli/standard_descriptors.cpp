#include "cli/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quarnel::cli {

unsigned openClosedStandardDescriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed |= 1u << fd;
        // open() takes the lowest free number, which is this one: the ones below are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return closed;
}

const char* closedStreamMessage(bool isInput) {
    return isInput ? "Die Standardeingabe ist geschlossen; es gibt nichts zu lesen."
                   : "Die Standardausgabe ist geschlossen; die Ausgabe kann nicht geschrieben "
                     "werden.";
}

} // namespace quarnel::cli
