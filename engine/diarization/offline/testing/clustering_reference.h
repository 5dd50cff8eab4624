#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::testing {

// One case of tools/engine/diarization/offline_clustering_reference.py: its sections by name
// (the word on a line of its own, or the first word of "points N D"), each a list of rows of
// numbers, read without the locale.
using ReferenceSections = std::map<std::string, std::vector<std::vector<double>>>;

// Runs the reference in `mode` with `seed` and `arguments`, writing into `folder`. Throws
// std::runtime_error when the script fails or writes something that is not a number.
ReferenceSections clusteringReference(const std::filesystem::path& folder, const std::string& mode,
                                      int seed, const std::vector<std::string>& arguments);

// The sections of a file the reference (or a model maker) wrote.
ReferenceSections clusteringReferenceFile(const std::filesystem::path& file);

// scikit-learn's adjusted Rand index of two labelings.
double adjustedRandScore(const std::filesystem::path& folder, const std::vector<long long>& a,
                         const std::vector<long long>& b);

// Whether two labelings split the items alike (an adjusted Rand index of 1).
bool samePartition(const std::vector<long long>& a, const std::vector<long long>& b);

// Makes the tiny ONNX models of the offline diarizer and CAM++ into `folder` (tools/engine/
// diarization/make_offline_diarizer_test_models.py). Throws std::runtime_error when it fails.
void makeTinyOfflineModels(const std::filesystem::path& folder);

// A section's rows as integer labels (its only row).
std::vector<long long> referenceLabels(const ReferenceSections& sections, const std::string& name);

}  // namespace corvane::testing
