/*
 * Runs the record destructors, which the monotonic storage never calls itself.
 */
#include "platform/nrbf/Record.h"

namespace Nrbf {

Graph::~Graph() {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        (*it)->~Record();
}

} // namespace Nrbf
