// SIGTERM and SIGINT (a session ending, Ctrl+C) end the event loop normally, so the shell's
// termination step runs and the remotes' buttons go back to the system.
#pragma once

namespace padlark::app {

// Call once on the main thread after the application object exists.
void quitOnTerminationSignals();

}  // namespace padlark::app
