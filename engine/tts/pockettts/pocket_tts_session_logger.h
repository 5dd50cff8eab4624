#pragma once

namespace corvane {

class AppLogger;

// The sessions' one logger (category "PocketTtsSession"), made on first use.
const AppLogger& sessionLogger();

}  // namespace corvane
