#pragma once

namespace corvane {

// The engine package's own name as a type; it carries nothing.
struct Corvane {};

}  // namespace corvane
