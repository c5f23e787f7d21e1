/*
 * One call sets FFmpeg's log level for the whole process.
 */
#include "app/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kestrava::app {

void set_library_log(bool verbose) { av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET); }

}  // namespace kestrava::app
