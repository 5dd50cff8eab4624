#include "platform/ml/ml_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/testing/test_models.h"

namespace platform::ml {
namespace {

namespace fs = std::filesystem;
using Shape = std::vector<std::int64_t>;

fs::path model(const std::string& name) { return testing::testModelsFolder() / name; }

std::shared_ptr<MLMultiArray> array(Shape shape, MLMultiArrayDataType type,
                                    const std::vector<double>& values) {
  auto result = MLMultiArray::create(std::move(shape), type);
  for (std::size_t i = 0; i < values.size(); ++i)
    result->setValue(static_cast<std::int64_t>(i), values[i]);
  return result;
}

std::shared_ptr<MLMultiArray> floats(Shape shape, const std::vector<double>& values) {
  return array(std::move(shape), MLMultiArrayDataType::float32, values);
}

std::vector<double> valuesOf(const MLMultiArray& source) {
  std::vector<double> values;
  for (std::int64_t i = 0; i < source.count(); ++i) values.push_back(source.value(i));
  return values;
}

std::shared_ptr<MLMultiArray> output(const MLFeatureProvider& provider, const std::string& name) {
  const auto value = provider.featureValue(name);
  if (!value) throw std::runtime_error("no output " + name);
  return value->multiArrayValue();
}

MLDictionaryFeatureProvider addInput(const std::vector<double>& a, const std::vector<double>& b) {
  return MLDictionaryFeatureProvider({{"a", floats({2, 3}, a)}, {"b", floats({2, 3}, b)}});
}

const std::vector<double> kA{1, 2, 3, 4, 5, 6};
const std::vector<double> kB{10, 20, 30, 40, 50, 60};
const std::vector<double> kSum{11, 22, 33, 44, 55, 66};

// A private folder for models a test writes itself.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string path = (fs::temp_directory_path() / "sayl-ml-test-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = path;
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  fs::path modelFolder(const std::string& name, const std::string& description,
                       const std::string& modelBytes) const {
    const fs::path folder = path_ / name;
    fs::create_directories(folder);
    std::ofstream(folder / "coremldata.bin") << description;
    std::ofstream(folder / "model.onnx", std::ios::binary) << modelBytes;
    return folder;
  }

 private:
  fs::path path_;
};

std::string fileText(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

TEST(MLModelTest, DescribesFeaturesAndMetadataOfACompiledFolder) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const MLModelDescription& description = add->modelDescription();

  ASSERT_EQ(description.inputDescriptions.size(), 2u);
  EXPECT_EQ(description.inputDescriptions[0].name, "a");
  EXPECT_EQ(description.inputDescriptions[1].name, "b");
  ASSERT_EQ(description.outputDescriptions.size(), 2u);
  EXPECT_EQ(description.outputDescriptions[0].name, "sum");
  const MLFeatureDescription* sum = description.output("sum");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->type, MLFeatureType::multiArray);
  EXPECT_EQ(sum->multiArrayConstraint,
            (MLMultiArrayConstraint{{2, 3}, MLMultiArrayDataType::float32, {}}));
  EXPECT_TRUE(description.stateDescriptions.empty());
  EXPECT_EQ(description.metadata.author, "Sayl tests");
  EXPECT_EQ(description.metadata.versionString, "1.0");
  EXPECT_EQ(description.metadata.creatorDefined.at("com.sayl.kind"), "add");
  // Metadata the ONNX file carries itself joins the creator's keys.
  EXPECT_EQ(description.metadata.creatorDefined.at("producer.note"), "made by make_test_models.py");
}

TEST(MLModelTest, PredictsNamedOutputs) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const auto result = add->prediction(addInput(kA, kB));

  EXPECT_EQ(result->featureNames(), (std::set<std::string>{"product", "sum"}));
  EXPECT_EQ(valuesOf(*output(*result, "sum")), kSum);
  EXPECT_EQ(valuesOf(*output(*result, "product")),
            (std::vector<double>{10, 40, 90, 160, 250, 360}));
  EXPECT_FALSE(result->featureValue("Sum").has_value());
}

TEST(MLModelTest, FlexibleDimensionsHaveDefaultsEnumeratedShapesAndRanges) {
  const auto flexible = MLModel::load(model("Flexible.mlmodelc"));
  const MLModelDescription& description = flexible->modelDescription();

  const auto& audio = *description.input("audio")->multiArrayConstraint;
  EXPECT_EQ(audio.shape, (Shape{1, 16}));
  EXPECT_EQ(audio.shapeConstraint.type, MLMultiArrayShapeConstraintType::enumerated);
  EXPECT_EQ(audio.shapeConstraint.enumeratedShapes, (std::vector<Shape>{{1, 16}, {1, 32}}));
  const auto& gain = *description.input("gain")->multiArrayConstraint;
  EXPECT_EQ(gain.shape, (Shape{1, -1}));
  EXPECT_EQ(gain.shapeConstraint.type, MLMultiArrayShapeConstraintType::range);
  EXPECT_EQ(gain.shapeConstraint.sizeRangeForDimension, (std::vector<MLSizeRange>{{1, 1}, {1, 4}}));
  // A symbolic dimension without a description entry is open-ended.
  const auto& doubled = *description.output("doubled")->multiArrayConstraint;
  EXPECT_EQ(doubled.shape, (Shape{1, -1}));
  EXPECT_EQ(doubled.shapeConstraint.sizeRangeForDimension,
            (std::vector<MLSizeRange>{{1, 1}, {1, -1}}));
  EXPECT_TRUE(description.output("gainOut")->isOptional);
  EXPECT_FALSE(description.output("doubled")->isOptional);

  struct Case {
    Shape audio;
    Shape gain;
    bool accepted;
  };
  const Case cases[] = {
      {{1, 32}, {1, 4}, true},   // enumerated shape, top of the range
      {{1, 16}, {1, 1}, true},   // default shape, bottom of the range
      {{1, 20}, {1, 2}, false},  // not one of the enumerated shapes
      {{1, 16}, {1, 5}, false},  // past the range
      {{16}, {1, 2}, false},     // wrong rank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.audio) + " " + ::testing::PrintToString(c.gain));
    MLDictionaryFeatureProvider input(
        {{"audio", MLMultiArray::create(c.audio, MLMultiArrayDataType::float32, 1.5)},
         {"gain", MLMultiArray::create(c.gain, MLMultiArrayDataType::float32)}});
    if (c.accepted) {
      const auto result = flexible->prediction(input);
      EXPECT_EQ(output(*result, "doubled")->shape(), c.audio);
      EXPECT_EQ(output(*result, "doubled")->value(0), 3.0);
    } else {
      try {
        flexible->prediction(input);
        ADD_FAILURE() << "accepted";
      } catch (const MLModelError& error) {
        EXPECT_EQ(error.kind(), MLModelErrorKind::featureType);
      }
    }
  }
}

TEST(MLModelTest, HandsOverEveryElementTypeAsTheArrayTypesCallersRead) {
  const auto types = MLModel::load(model("Types.mlmodelc"));
  // 64-bit integer features read and write as Int32, booleans as Int8.
  EXPECT_EQ(types->modelDescription().input("i64")->multiArrayConstraint->dataType,
            MLMultiArrayDataType::int32);
  EXPECT_EQ(types->modelDescription().output("boolOut")->multiArrayConstraint->dataType,
            MLMultiArrayDataType::int8);

  MLDictionaryFeatureProvider input({
      // Float32 values for a Float16 input are converted on the way in.
      {"f16", array({4}, MLMultiArrayDataType::float32, {0.5, 1, -2, 1000})},
      {"f64", array({4}, MLMultiArrayDataType::float64, {-1, 0, 0.25, 3})},
      {"i32", array({4}, MLMultiArrayDataType::int32, {-5, 0, 7, 2147483646})},
      {"i64", array({4}, MLMultiArrayDataType::int32, {-5, 0, 7, 41})},
      {"i8", array({4}, MLMultiArrayDataType::int8, {-128, 0, 5, 127})},
  });
  const auto result = types->prediction(input);

  struct Expected {
    const char* name;
    MLMultiArrayDataType type;
    Shape shape;
    std::vector<double> values;
  };
  const Expected expected[] = {
      {"f16Out", MLMultiArrayDataType::float16, {4}, {1, 2, -4, 2000}},
      {"f64Out", MLMultiArrayDataType::float64, {4}, {0, 1, 1.25, 4}},
      {"i32Out", MLMultiArrayDataType::int32, {4}, {-4, 1, 8, 2147483647}},
      {"i64Out", MLMultiArrayDataType::int32, {4}, {-4, 1, 8, 42}},
      {"i8Out", MLMultiArrayDataType::int8, {4}, {-128, 0, 5, 127}},
      {"boolOut", MLMultiArrayDataType::int8, {4}, {0, 0, 1, 1}},
      {"scalarOut", MLMultiArrayDataType::float64, {1}, {2.25}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const auto out = output(*result, e.name);
    EXPECT_EQ(out->dataType(), e.type);
    EXPECT_EQ(out->shape(), e.shape);
    EXPECT_EQ(valuesOf(*out), e.values);
  }
}

TEST(MLModelTest, IntegerIndexOutputsComeBackAsInt32) {
  const auto argmax = MLModel::load(model("ArgMax.mlmodelc"));
  const auto result = argmax->prediction(
      MLDictionaryFeatureProvider({{"logits", floats({1, 5}, {0.1, 3, -1, 7, 2})}}));

  const auto token = output(*result, "token_id");
  EXPECT_EQ(token->dataType(), MLMultiArrayDataType::int32);
  EXPECT_EQ(token->shape(), (Shape{1, 1}));
  EXPECT_EQ(token->data<std::int32_t>()[0], 3);
  EXPECT_EQ(valuesOf(*output(*result, "top_k_ids")), (std::vector<double>{3, 1, 4}));
  EXPECT_EQ(valuesOf(*output(*result, "top_k_logits")), (std::vector<double>{7, 3, 2}));
}

TEST(MLModelTest, OutputBackingsAreWrittenInPlaceAndReturned) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const auto sum = MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32);
  MLPredictionOptions options;
  options.outputBackings["sum"] = sum;

  const auto first = add->prediction(addInput(kA, kB), options);
  EXPECT_EQ(output(*first, "sum"), sum);
  EXPECT_EQ(valuesOf(*sum), kSum);
  const auto product = output(*first, "product");  // no backing: a new array to keep
  EXPECT_NE(product, sum);

  add->prediction(addInput(kB, kB), options);
  EXPECT_EQ(valuesOf(*sum), (std::vector<double>{20, 40, 60, 80, 100, 120}));
  EXPECT_EQ(valuesOf(*product), (std::vector<double>{10, 40, 90, 160, 250, 360}));
}

TEST(MLModelTest, AProviderTheCallerStillHoldsIsNeverRefilled) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const auto first = add->prediction(addInput(kA, kB));
  const auto second = add->prediction(addInput(kB, kB));
  EXPECT_NE(first, second);
  EXPECT_EQ(valuesOf(*output(*first, "sum")), kSum);
  EXPECT_EQ(valuesOf(*output(*second, "sum")), (std::vector<double>{20, 40, 60, 80, 100, 120}));
}

TEST(MLModelTest, PaddedAndConvertingBackingsAreFilledElementByElement) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  // Rows padded to 4 elements; the padding must stay untouched.
  std::vector<float> padded(8, -9.0f);
  const auto paddedSum =
      MLMultiArray::create(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1}, nullptr);
  const auto doubleProduct = MLMultiArray::create({2, 3}, MLMultiArrayDataType::float64);
  MLPredictionOptions options;
  options.outputBackings["sum"] = paddedSum;
  options.outputBackings["product"] = doubleProduct;

  const auto result = add->prediction(addInput(kA, kB), options);

  EXPECT_EQ(padded, (std::vector<float>{11, 22, 33, -9, 44, 55, 66, -9}));
  EXPECT_EQ(output(*result, "sum"), paddedSum);
  EXPECT_EQ(valuesOf(*doubleProduct), (std::vector<double>{10, 40, 90, 160, 250, 360}));
}

TEST(MLModelTest, PaddedInputsArePackedForTheRuntime) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  std::vector<float> padded{1, 2, 3, 100, 4, 5, 6, 100};
  const auto a =
      MLMultiArray::create(padded.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1}, nullptr);
  const auto result =
      add->prediction(MLDictionaryFeatureProvider({{"a", a}, {"b", floats({2, 3}, kB)}}));
  EXPECT_EQ(valuesOf(*output(*result, "sum")), kSum);
}

TEST(MLModelTest, ABackingThatIsAlsoAnInputIsNeverAliased) {
  const auto decoder = MLModel::load(model("Decoder.mlmodelc"));
  std::vector<double> h;
  for (int i = 0; i < 16; ++i) h.push_back(i);
  const auto hState = floats({2, 1, 8}, h);
  const auto cState = floats({2, 1, 8}, std::vector<double>(16, 1.0));
  MLPredictionOptions options;
  options.outputBackings["h_out"] = hState;
  options.outputBackings["c_out"] = cState;
  MLDictionaryFeatureProvider input({{"targets", array({1, 1}, MLMultiArrayDataType::int32, {5})},
                                     {"h_in", hState},
                                     {"c_in", cState}});

  decoder->prediction(input, options);

  // h_out reverses each row of h_in: an in-place run would read values it already wrote.
  EXPECT_EQ(valuesOf(*hState),
            (std::vector<double>{7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8}));
  EXPECT_EQ(valuesOf(*cState), std::vector<double>(16, 6.0));
}

TEST(MLModelTest, OutputsWithoutBackingsCanFeedTheNextStep) {
  const auto decoder = MLModel::load(model("Decoder.mlmodelc"));
  std::vector<double> h;
  for (int i = 0; i < 16; ++i) h.push_back(i);
  auto hState = floats({2, 1, 8}, h);
  auto cState = floats({2, 1, 8}, std::vector<double>(16, 0.0));
  const auto targets = array({1, 1}, MLMultiArrayDataType::int32, {2});

  for (int step = 0; step < 2; ++step) {
    const auto result = decoder->prediction(
        MLDictionaryFeatureProvider({{"targets", targets}, {"h_in", hState}, {"c_in", cState}}));
    hState = output(*result, "h_out");
    cState = output(*result, "c_out");
  }
  EXPECT_EQ(valuesOf(*hState), h);  // reversed twice
  EXPECT_EQ(valuesOf(*cState), std::vector<double>(16, 4.0));
}

TEST(MLModelTest, AnOutputProviderIsAnotherModelsInput) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const auto chain = MLModel::load(model("Chain.mlmodelc"));
  const auto result = chain->prediction(*add->prediction(addInput(kA, kB)));
  EXPECT_EQ(valuesOf(*output(*result, "difference")),
            (std::vector<double>{1, -18, -57, -116, -195, -294}));
}

// A provider that makes a new "a" each time it is asked and counts the questions.
class CountingProvider : public MLFeatureProvider {
 public:
  std::set<std::string> featureNames() const override { return {"a", "b"}; }
  std::optional<MLFeatureValue> featureValue(std::string_view name) const override {
    ++asked;
    if (name == "a")
      return MLFeatureValue(MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, asked));
    if (name == "b")
      return MLFeatureValue(MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32));
    return std::nullopt;
  }
  mutable int asked = 0;
};

TEST(MLModelTest, CustomProvidersAreAskedAtEveryPrediction) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  const CountingProvider provider;
  const double first = output(*add->prediction(provider), "sum")->value(0);
  const double second = output(*add->prediction(provider), "sum")->value(0);
  EXPECT_EQ(provider.asked, 4);
  EXPECT_EQ(first, 1.0);
  EXPECT_EQ(second, 3.0);
}

TEST(MLModelTest, MissingOrMisshapenInputsAreFeatureTypeErrors) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  struct Case {
    const char* name;
    MLDictionaryFeatureProvider input;
    std::string message;
  };
  const Case cases[] = {
      {"missing", MLDictionaryFeatureProvider({{"a", floats({2, 3}, kA)}}),
       "Feature b is required but not specified."},
      {"shape", MLDictionaryFeatureProvider({{"a", floats({3, 2}, kA)}, {"b", floats({2, 3}, kB)}}),
       "Feature a has shape [3, 2], which the model does not accept (expected [2, 3])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      add->prediction(c.input);
      ADD_FAILURE() << "predicted";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::featureType);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // A backing of the wrong shape fails the call instead of being written past its end.
  MLPredictionOptions options;
  options.outputBackings["sum"] = MLMultiArray::create({6}, MLMultiArrayDataType::float32);
  EXPECT_THROW(add->prediction(addInput(kA, kB), options), MLModelError);
}

TEST(MLModelTest, BatchPredictionsKeepTheInputOrder) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  std::vector<std::shared_ptr<MLFeatureProvider>> inputs;
  for (int i = 0; i < 3; ++i) {
    inputs.push_back(
        std::make_shared<MLDictionaryFeatureProvider>(MLDictionaryFeatureProvider::Dictionary{
            {"a", MLFeatureValue(MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, i))},
            {"b",
             MLFeatureValue(MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, 10))}}));
  }
  const auto outputs = add->predictions(MLArrayBatchProvider(inputs));
  ASSERT_EQ(outputs->count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(output(outputs->features(i), "sum")->value(5), 10.0 + static_cast<double>(i));
  }
}

TEST(MLModelTest, OneModelServesConcurrentPredictions) {
  const auto add = MLModel::load(model("Add.mlmodelc"));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const auto sum = MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32);
      MLPredictionOptions options;
      if (t % 2 == 0) options.outputBackings["sum"] = sum;
      for (int i = 0; i < 100; ++i) {
        const double a = t * 1000 + i;
        const auto result = add->prediction(
            MLDictionaryFeatureProvider(
                {{"a", MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, a)},
                 {"b", MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, 1)}}),
            options);
        const auto out = output(*result, "sum");
        if (out->value(0) != a + 1 || out->value(5) != a + 1) ++wrong;
        if (t % 2 == 0 && out != sum) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MLModelTest, LoadsAndPredictsAsynchronously) {
  const auto add = MLModel::loadAsync(model("Add.mlmodelc")).get();
  auto input = std::make_shared<MLDictionaryFeatureProvider>(addInput(kA, kB));
  auto future = add->predictionAsync(std::move(input));
  EXPECT_EQ(valuesOf(*output(*future.get(), "sum")), kSum);

  auto failing = add->predictionAsync(
      std::make_shared<MLDictionaryFeatureProvider>(MLDictionaryFeatureProvider::Dictionary{}));
  EXPECT_THROW(failing.get(), MLModelError);
}

TEST(MLModelTest, StatefulModelsKeepTheirTensorsInTheState) {
  const auto model_ = MLModel::load(model("Stateful.mlmodelc"));
  const MLModelDescription& description = model_->modelDescription();
  ASSERT_EQ(description.stateDescriptions.size(), 1u);
  EXPECT_EQ(description.stateDescriptions[0].name, "h");
  EXPECT_EQ(description.stateDescriptions[0].type, MLFeatureType::state);
  EXPECT_EQ(description.stateDescriptions[0].stateConstraint,
            (MLStateConstraint{{1, 4}, MLMultiArrayDataType::float32}));
  // The state's halves are not ordinary features.
  ASSERT_EQ(description.inputDescriptions.size(), 1u);
  EXPECT_EQ(description.inputDescriptions[0].name, "x");
  ASSERT_EQ(description.outputDescriptions.size(), 1u);
  EXPECT_EQ(description.outputDescriptions[0].name, "y");

  const auto state = model_->makeState();
  const auto other = model_->makeState();
  const MLDictionaryFeatureProvider input({{"x", floats({1, 4}, {1, 2, 3, 4})}});
  model_->prediction(input, *state);
  const auto second = model_->prediction(input, *state);
  EXPECT_EQ(valuesOf(*output(*second, "y")), (std::vector<double>{2, 4, 6, 8}));
  EXPECT_EQ(state->withMultiArray("h", [](MLMultiArray& h) { return valuesOf(h); }),
            (std::vector<double>{2, 4, 6, 8}));

  state->withMultiArray("h", [](MLMultiArray& h) { h.setValue(0, 100.0); });
  EXPECT_EQ(output(*model_->prediction(input, *state), "y")->value(0), 101.0);
  EXPECT_EQ(output(*model_->prediction(input, *other), "y")->value(0), 1.0);  // states are apart

  EXPECT_THROW(model_->prediction(input), MLModelError);
  EXPECT_THROW(state->withMultiArray("c", [](MLMultiArray&) {}), MLModelError);
  EXPECT_THROW(MLModel::load(model("Add.mlmodelc"))->makeState(), MLModelError);
}

TEST(MLModelTest, PredictionsWithOneStateTakeTurns) {
  const auto accumulator = MLModel::load(model("Stateful.mlmodelc"));
  const auto state = accumulator->makeState();
  std::vector<std::future<std::shared_ptr<MLFeatureProvider>>> futures;
  for (int i = 0; i < 8; ++i) {
    futures.push_back(accumulator->predictionAsync(
        std::make_shared<MLDictionaryFeatureProvider>(MLDictionaryFeatureProvider::Dictionary{
            {"x", MLFeatureValue(MLMultiArray::create({1, 4}, MLMultiArrayDataType::float32, 1))}}),
        state));
  }
  for (auto& future : futures) future.get();
  EXPECT_EQ(state->withMultiArray("h", [](MLMultiArray& h) { return h.value(3); }), 8.0);
}

TEST(MLModelTest, FunctionsOfAMultifunctionModelShareOneState) {
  const fs::path folder = model("Multi.mlmodelc");
  MLModelConfiguration prefillConfiguration;
  prefillConfiguration.functionName = "prefill";
  const auto prefill = MLModel::load(folder, prefillConfiguration);
  const auto generate = MLModel::load(folder);  // the default function
  EXPECT_EQ(generate->modelDescription().inputDescriptions[0].name, "step");
  EXPECT_EQ(prefill->modelDescription().inputDescriptions[0].name, "x");

  const auto state = generate->makeState();
  EXPECT_EQ(state->withMultiArray("cache", [](MLMultiArray& cache) { return cache.dataType(); }),
            MLMultiArrayDataType::float16);
  prefill->prediction(MLDictionaryFeatureProvider(
                          {{"x", array({2, 2}, MLMultiArrayDataType::float16, {1, 2, 3, 4})}}),
                      *state);
  const auto result = generate->prediction(
      MLDictionaryFeatureProvider(
          {{"step", MLMultiArray::create({2, 2}, MLMultiArrayDataType::float16, 0.5)}}),
      *state);

  EXPECT_EQ(valuesOf(*output(*result, "y")), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
  EXPECT_EQ(state->withMultiArray("cache", [](MLMultiArray& cache) { return valuesOf(cache); }),
            (std::vector<double>{1, 2, 3, 4}));

  MLModelConfiguration unknown;
  unknown.functionName = "decode";
  EXPECT_THROW(MLModel::load(folder, unknown), MLModelError);
}

TEST(MLModelTest, ExternalDataInsideTheFolderLoads) {
  const auto external = MLModel::load(model("External.mlmodelc"));
  const auto result =
      external->prediction(MLDictionaryFeatureProvider({{"x", floats({4}, {1, 1, 1, 1})}}));
  EXPECT_EQ(valuesOf(*output(*result, "y")), (std::vector<double>{1, 2, 3, 4}));
}

TEST(MLModelTest, RefusesFoldersThatAreNotSafeCompiledModels) {
  const ScratchFolder scratch;
  const std::string addBytes = fileText(model("Add.mlmodelc") / "model.onnx");
  fs::create_directories(scratch.path() / "Empty.mlmodelc");
  struct Case {
    const char* name;
    fs::path folder;
    MLModelErrorKind kind;
    std::string messagePart;
  };
  const Case cases[] = {
      {"no folder", scratch.path() / "Missing.mlmodelc", MLModelErrorKind::io, "No compiled model"},
      {"no description", scratch.path() / "Empty.mlmodelc", MLModelErrorKind::io,
       "coremldata.bin is missing"},
      {"not ONNX", scratch.modelFolder("Text.mlmodelc", "{}", "this is not a model"),
       MLModelErrorKind::io, "is not an ONNX model"},
      {"empty file", scratch.modelFolder("Zero.mlmodelc", "{}", ""), MLModelErrorKind::io,
       "is not an ONNX model"},
      {"description not JSON", scratch.modelFolder("Json.mlmodelc", "{", addBytes),
       MLModelErrorKind::io, "Invalid model description"},
      {"function file outside",
       scratch.modelFolder("Out.mlmodelc", R"({"file": "../model.onnx"})", addBytes),
       MLModelErrorKind::io, "lies outside the model folder"},
      {"external data outside", model("Escaping.mlmodelc"), MLModelErrorKind::io,
       "reads external data from outside its folder: ../escaped.bin"},
      {"custom operator", model("Custom.mlmodelc"), MLModelErrorKind::customLayer,
       "uses operators this runtime does not provide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      MLModel::load(c.folder);
      ADD_FAILURE() << "loaded";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
    }
  }
}

TEST(MLModelTest, AFunctionWhoseNameLeadsOutOfTheFolderIsNeitherLoadedNorCompiled) {
  // Without a "file", a function's file is named after it: "../outside" would be read from,
  // and compiled into, the folder above the model's.
  const ScratchFolder scratch;
  const std::string addBytes = fileText(model("Add.mlmodelc") / "model.onnx");
  std::ofstream(scratch.path() / "outside.onnx", std::ios::binary) << addBytes;
  const std::string description =
      R"({"defaultFunctionName": "main", "functions": {"main": {}, "../outside": {}}})";
  const fs::path compiled = scratch.modelFolder("Named.mlmodelc", description, addBytes);
  const fs::path package = scratch.modelFolder("Named.mlpackage", "", addBytes);
  std::ofstream(package / "Manifest.json") << description;

  MLModelConfiguration outside;
  outside.functionName = "../outside";
  const std::function<void()> attempts[] = {
      [&] { MLModel::load(compiled, outside); },
      [&] { fs::remove_all(MLModel::compileModel(package).parent_path()); },
  };
  for (const auto& attempt : attempts) {
    try {
      attempt();
      ADD_FAILURE() << "accepted";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_NE(std::string(error.what()).find("lies outside the model folder"), std::string::npos)
          << error.what();
    }
  }
}

TEST(MLModelTest, CompilesAPackageIntoALoadableFolder) {
  const fs::path compiled = MLModel::compileModel(model("AddPackage.mlpackage"));
  EXPECT_EQ(compiled.filename(), "AddPackage.mlmodelc");
  EXPECT_TRUE(fs::is_regular_file(compiled / "coremldata.bin"));
  EXPECT_TRUE(fs::is_regular_file(compiled / "model.onnx"));
  EXPECT_EQ(fs::status(compiled.parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);

  const auto add = MLModel::load(compiled);
  EXPECT_EQ(add->modelDescription().metadata.author, "Sayl tests");
  EXPECT_EQ(valuesOf(*output(*add->prediction(addInput(kA, kB)), "sum")), kSum);
  fs::remove_all(compiled.parent_path());

  try {
    MLModel::compileModel(model("Add.mlmodelc"));
    ADD_FAILURE() << "compiled a compiled folder";
  } catch (const MLModelError& error) {
    EXPECT_EQ(error.kind(), MLModelErrorKind::io);
  }
}

TEST(MLModelTest, RecordsAndLogsTheRequestedComputeUnits) {
  const log::LogSettings saved = log::logSettings();
  log::setLogSettings(log::LogSettings{log::Level::info, false, false});
  const log::ScopedCaptureSink capture;
  MLModelConfiguration configuration;
  configuration.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;

  const auto add = MLModel::load(model("Add.mlmodelc"), configuration);
  log::setLogSettings(saved);

  EXPECT_EQ(add->configuration(), configuration);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].category, "MLModel");
  EXPECT_EQ(capture.records()[0].message,
            "Loaded model Add.mlmodelc (compute units cpuAndNeuralEngine, running on the CPU)");
}

}  // namespace
}  // namespace platform::ml
