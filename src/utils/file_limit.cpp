/*
 * Lifts the soft open-file limit to the hard limit and reports the soft limit read back
 * afterwards, even if setrlimit failed.
 */
#include "utils/file_limit.h"

#include <sys/resource.h>

namespace tarvo {

std::uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    (void)::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

}  // namespace tarvo
