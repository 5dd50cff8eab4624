#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The speech tool's command line.
struct SayOptions {
  std::string engine;
  std::optional<std::string> voice;
  std::string language = "en";
  std::optional<std::string> variant;
  std::uint64_t seed = 0;
  float speed = 1.0F;
  std::optional<std::string> phonemes;
  std::optional<std::filesystem::path> v3Pins;
  std::optional<std::filesystem::path> reference;
  std::optional<std::string> referenceText;
  std::optional<std::filesystem::path> models;
  std::filesystem::path out = "speech.wav";
  std::string text;
};

// The options, or none with `problem` saying what is wrong.
std::optional<SayOptions> parseSayOptions(int argc, char** argv, std::string& problem);

// Whether the options fit the chosen engine; an empty answer when they do.
std::string sayOptionProblem(const SayOptions& options);

// Prints the problem and the usage to stderr; returns the usage exit status, 2.
int sayUsage(const std::string& problem);
