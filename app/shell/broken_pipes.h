#pragma once

namespace sayl {

// A write to a connection whose other end has gone (the X server at the session's end, a sound
// server that stopped) fails with EPIPE instead of ending the process with SIGPIPE, so the loss
// reaches the code that handles it and the application ends in order. The signal is caught by a
// handler that does nothing rather than ignored, since an ignored signal stays ignored in the
// programs Sayl starts, and a shell pipeline there would then end in errors. Once, at start-up.
void takeBrokenPipesAsErrors();

}  // namespace sayl
