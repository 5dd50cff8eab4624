#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"

#include <algorithm>
#include <deque>
#include <set>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::string mimiShapeText(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t index = 0; index < shape.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(shape[index]);
  }
  return text + "]";
}

}  // namespace

const std::vector<std::string>& PocketTtsMimiKeys::stateInputOrder() {
  static const std::vector<std::string> order{
      "upsample_partial", "attn0_cache",      "attn0_offset",     "attn1_cache",
      "attn1_offset",     "conv0_prev",       "conv0_first",      "convtr0_partial",
      "res0_conv0_prev",  "res0_conv0_first", "res0_conv1_prev",  "res0_conv1_first",
      "convtr1_partial",  "res1_conv0_prev",  "res1_conv0_first", "res1_conv1_prev",
      "res1_conv1_first", "convtr2_partial",  "res2_conv0_prev",  "res2_conv0_first",
      "res2_conv1_prev",  "res2_conv1_first", "conv_final_prev",  "conv_final_first"};
  return order;
}

PocketTtsMimiKeys PocketTtsMimiKeys::discover(const platform::ml::MLModel& model) {
  using Shape = std::vector<std::int64_t>;
  const auto& description = model.modelDescription();
  PocketTtsMimiKeys keys;
  bool foundAudio = false;
  for (const auto& output : description.outputDescriptions) {
    if (output.multiArrayConstraint && output.multiArrayConstraint->shape == Shape{1, 1, 1920}) {
      keys.audioOutput = output.name;
      foundAudio = true;
      break;
    }
  }
  if (!foundAudio) {
    throw DiscoveryError(DiscoveryErrorKind::missingAudioOutput,
                         "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output");
  }
  for (const auto& input : description.inputDescriptions) {
    if (input.name == "latent" || !input.multiArrayConstraint) continue;
    keys.stateShapes[input.name] = input.multiArrayConstraint->shape;
  }
  std::set<std::string> direct;
  std::map<Shape, std::deque<std::string>> groups;
  for (const auto& output : description.outputDescriptions) {
    if (output.name == keys.audioOutput) continue;
    if (keys.stateShapes.contains(output.name)) {
      direct.insert(output.name);
    } else if (output.multiArrayConstraint) {
      groups[output.multiArrayConstraint->shape].push_back(output.name);
    }
  }
  for (auto& [shape, names] : groups) {
    std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
      return layerKeyOrder(left, right, trailingInteger);
    });
  }
  for (const auto& name : stateInputOrder()) {
    const auto shape = keys.stateShapes.find(name);
    if (shape == keys.stateShapes.end()) continue;
    if (direct.contains(name)) {
      keys.stateMapping.push_back({name, name});
      continue;
    }
    auto group = groups.find(shape->second);
    if (group == groups.end() || group->second.empty()) {
      throw DiscoveryError(DiscoveryErrorKind::unmatchedStateInput,
                           "PocketTTS Mimi decoder: no output of shape " +
                               mimiShapeText(shape->second) + " for state input '" + name + "'");
    }
    keys.stateMapping.push_back({name, group->second.front()});
    group->second.pop_front();
  }
  return keys;
}

}  // namespace corvane
