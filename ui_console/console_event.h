// The next action and product row that the console's windows leave for the
// module's event loop.
#pragma once

namespace console {

void set_event(int action);
void set_event(int action, int row);

}  // namespace console
