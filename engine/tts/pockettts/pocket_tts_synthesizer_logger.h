#pragma once

namespace corvane {
class AppLogger;
}

namespace corvane::PocketTtsSynthesizer {

// The synthesizer's one logger (category "PocketTtsSynthesizer"), made on first use.
const AppLogger& synthesizerLogger();

}  // namespace corvane::PocketTtsSynthesizer
