#include "engine/diarization/offline/testing/clustering_reference.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::testing {
namespace {

double referenceValue(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("not a number from the clustering reference: " + text);
  }
  return value;
}

void runReference(const std::vector<std::string>& arguments) {
  std::string command = std::string("/usr/bin/python3 '") + SAYL_OFFLINE_CLUSTERING_REFERENCE + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("the clustering reference failed: " + command);
  }
}

void writeLabels(const std::filesystem::path& path, const std::vector<long long>& labels) {
  std::ofstream out(path);
  for (const long long label : labels) out << std::to_string(label) << '\n';
}

}  // namespace

ReferenceSections clusteringReference(const std::filesystem::path& folder, const std::string& mode,
                                      int seed, const std::vector<std::string>& arguments) {
  const auto output = folder / ("offline_clustering_" + mode + ".txt");
  std::vector<std::string> all{mode, std::to_string(seed), output.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  runReference(all);
  return clusteringReferenceFile(output);
}

ReferenceSections clusteringReferenceFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  ReferenceSections sections;
  std::vector<std::vector<double>>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.empty()) continue;
    const bool isName = (first[0] >= 'a' && first[0] <= 'z') && first != "nan" && first != "inf";
    if (isName) {
      current = &sections[first];
      continue;
    }
    if (current == nullptr) throw std::runtime_error("a row before any section: " + line);
    std::vector<double> row{referenceValue(first)};
    for (std::string word; words >> word;) row.push_back(referenceValue(word));
    current->push_back(std::move(row));
  }
  return sections;
}

double adjustedRandScore(const std::filesystem::path& folder, const std::vector<long long>& a,
                         const std::vector<long long>& b) {
  const auto first = folder / "ari_a.txt";
  const auto second = folder / "ari_b.txt";
  const auto output = folder / "ari.txt";
  writeLabels(first, a);
  writeLabels(second, b);
  runReference({"ari", "0", output.string(), first.string(), second.string()});
  std::ifstream in(output);
  std::string text;
  in >> text;
  return referenceValue(text);
}

void makeTinyOfflineModels(const std::filesystem::path& folder) {
  const std::string command =
      std::string("/usr/bin/python3 '") + SAYL_OFFLINE_MODEL_MAKER + "' '" + folder.string() + "'";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("the tiny model maker failed: " + command);
  }
}

bool samePartition(const std::vector<long long>& a, const std::vector<long long>& b) {
  if (a.size() != b.size()) return false;
  std::map<long long, long long> forward;
  std::map<long long, long long> backward;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (forward.try_emplace(a[i], b[i]).first->second != b[i]) return false;
    if (backward.try_emplace(b[i], a[i]).first->second != a[i]) return false;
  }
  return true;
}

std::vector<long long> referenceLabels(const ReferenceSections& sections, const std::string& name) {
  std::vector<long long> labels;
  for (const double value : sections.at(name).at(0))
    labels.push_back(static_cast<long long>(value));
  return labels;
}

}  // namespace corvane::testing
