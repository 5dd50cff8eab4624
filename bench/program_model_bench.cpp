// Compiled ML Programs against what they are measured by: loading against reading the weight
// file once (aim at most 3x), a prediction against the same network given as an ONNX folder
// (aim at most 1.2x), and the memory a load takes against the weights' fp32 size (aim: a peak
// of at most 1.5 times).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/coreml/onnx_proto.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace {

namespace fs = std::filesystem;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A speech-encoder-sized stack: kLayers linear layers of kWidth with relu between, 64 MiB of
// fp32 weights.
constexpr std::int64_t kWidth = 1024;
constexpr int kLayers = 16;
constexpr std::int64_t kFrames = 32;

void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct BenchModels {
  fs::path root;
  fs::path program;
  fs::path onnx;
  std::size_t weightBytes = 0;
};

// Writes the same network twice: as a compiled ML Program folder (weights in weight.bin) and as
// one of our ONNX folders (weights inside model.onnx).
BenchModels writeBenchModels() {
  BenchModels models;
  models.root = fs::temp_directory_path() / ("sayl-program-bench-" + std::to_string(::getpid()));
  models.program = models.root / "Stack.mlmodelc";
  models.onnx = models.root / "StackOnnx.mlmodelc";
  fs::create_directories(models.program / "weights");
  fs::create_directories(models.onnx);

  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-0.05F, 0.05F);
  const std::size_t perLayer = static_cast<std::size_t>(kWidth * kWidth);
  std::vector<std::vector<float>> weights(kLayers, std::vector<float>(perLayer));
  for (auto& layer : weights) {
    for (float& value : layer) value = uniform(random);
  }

  std::string blob;
  appendLittleEndian(blob, kLayers, 4);
  appendLittleEndian(blob, 2, 4);
  blob.resize(64);
  std::string mil = "program(1.3)\n{\n    func main<ios17>(tensor<fp32, [" +
                    std::to_string(kFrames) + ", " + std::to_string(kWidth) + "]> x) {\n";
  std::string previous = "x";
  const std::string type =
      "tensor<fp32, [" + std::to_string(kFrames) + ", " + std::to_string(kWidth) + "]>";
  const std::string weightType =
      "tensor<fp32, [" + std::to_string(kWidth) + ", " + std::to_string(kWidth) + "]>";
  for (int layer = 0; layer < kLayers; ++layer) {
    const std::size_t at = blob.size();
    appendLittleEndian(blob, 0xDEADBEEF, 4);
    appendLittleEndian(blob, 2, 4);
    appendLittleEndian(blob, perLayer * 4, 8);
    appendLittleEndian(blob, at + 64, 8);
    blob.resize(at + 64);
    blob.append(reinterpret_cast<const char*>(weights[layer].data()), perLayer * 4);
    const std::string n = std::to_string(layer);
    mil += "            " + weightType + " w" + n + " = const()[val = " + weightType +
           "(BLOBFILE(path = string(\"@model_path/weights/weight.bin\"), offset = uint64(" +
           std::to_string(at) + ")))];\n";
    mil += "            " + type + " l" + n + " = linear(x = " + previous + ", weight = w" + n +
           ");\n";
    mil += "            " + type + " r" + n + " = relu(x = l" + n + ");\n";
    previous = "r" + n;
  }
  mil += "        } -> (" + previous + ");\n}\n";
  models.weightBytes = blob.size();
  std::ofstream(models.program / "weights" / "weight.bin", std::ios::binary) << blob;
  std::ofstream(models.program / "model.mil") << mil;
  std::ofstream(models.program / "metadata.json")
      << R"([{"modelType": {"name": "MLModelType_mlProgram"}, "inputSchema": [{"name": "x", )"
         R"("type": "MultiArray", "dataType": "Float32"}], "outputSchema": [{"name": ")"
      << previous << R"(", "type": "MultiArray", "dataType": "Float32"}],)"
      << R"( "mlProgramOperationTypeHistogram": {"Ios17.linear": 16, "Ios17.relu": 16}}])";
  std::string container;
  appendLittleEndian(container, 502, 4);
  appendLittleEndian(container, 9, 4);
  container.resize(0x4B);
  appendLittleEndian(container, 0, 8);
  std::ofstream(models.program / "coremldata.bin", std::ios::binary) << container;

  onnx::ModelProto model;
  model.set_ir_version(8);
  model.add_opset_import()->set_version(17);
  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name("stack");
  const auto describe = [](onnx::ValueInfoProto& info, const std::string& name) {
    info.set_name(name);
    auto& tensor = *info.mutable_type()->mutable_tensor_type();
    tensor.set_elem_type(onnx::TensorProto::FLOAT);
    tensor.mutable_shape()->add_dim()->set_dim_value(kFrames);
    tensor.mutable_shape()->add_dim()->set_dim_value(kWidth);
  };
  describe(*graph.add_input(), "x");
  previous = "x";
  for (int layer = 0; layer < kLayers; ++layer) {
    const std::string n = std::to_string(layer);
    onnx::TensorProto& initializer = *graph.add_initializer();
    initializer.set_name("w" + n);
    initializer.set_data_type(onnx::TensorProto::FLOAT);
    initializer.add_dims(kWidth);
    initializer.add_dims(kWidth);
    // The direct export stores the transposed weight, as an exporter would for MatMul.
    std::vector<float> transposed(perLayer);
    for (std::int64_t i = 0; i < kWidth; ++i) {
      for (std::int64_t j = 0; j < kWidth; ++j) {
        transposed[static_cast<std::size_t>(j * kWidth + i)] =
            weights[layer][static_cast<std::size_t>(i * kWidth + j)];
      }
    }
    initializer.set_raw_data(transposed.data(), perLayer * 4);
    auto& matmul = *graph.add_node();
    matmul.set_op_type("MatMul");
    matmul.add_input(previous);
    matmul.add_input("w" + n);
    matmul.add_output("l" + n);
    auto& relu = *graph.add_node();
    relu.set_op_type("Relu");
    relu.add_input("l" + n);
    relu.add_output("r" + n);
    previous = "r" + n;
  }
  describe(*graph.add_output(), previous);
  std::ofstream out(models.onnx / "model.onnx", std::ios::binary);
  model.SerializeToOstream(&out);
  out.close();
  std::ofstream(models.onnx / "coremldata.bin") << "{}";
  return models;
}

const BenchModels& benchModels() {
  static const BenchModels models = [] {
    BenchModels written = writeBenchModels();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(
          fs::temp_directory_path() / ("sayl-program-bench-" + std::to_string(::getpid())),
          ignored);
    });
    return written;
  }();
  return models;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) {
      return static_cast<std::size_t>(std::stoull(line.substr(field.size() + 1))) * 1024;
    }
  }
  return 0;
}

struct LoadMemory {
  std::size_t peak = 0;     // the most resident memory the load added at any moment
  std::size_t settled = 0;  // what stays while the model is loaded
};

// Loads in a child process, so that memory freed by earlier benchmarks and kept by the
// allocator does not hide what a load takes. A first load, undone and handed back to the
// system, brings in the runtime's code, which every model shares; then the child's peak is
// reset before the measured load and read after it. Mapped weight pages count: they are the
// model's memory too.
LoadMemory measureLoad(const fs::path& folder) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    MLModel::load(folder).reset();
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusBytes("VmRSS");
    LoadMemory memory;
    {
      const auto model = MLModel::load(folder);
      memory.peak = statusBytes("VmHWM") - before;
      memory.settled = statusBytes("VmRSS") - before;
    }
    const bool written = ::write(pipe[1], &memory, sizeof memory) == sizeof memory;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  LoadMemory memory;
  const bool read = ::read(pipe[0], &memory, sizeof memory) == sizeof memory;
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return read ? memory : LoadMemory{};
}

void BM_ReadWeightFileOnce(benchmark::State& state) {
  const fs::path file = benchModels().program / "weights" / "weight.bin";
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadWeightFileOnce)->Unit(benchmark::kMillisecond);

// Memory a load takes per byte of fp32 weights (aim: a peak of at most 1.5), at its peak and
// once loaded.
void load(benchmark::State& state, const fs::path& folder) {
  LoadMemory memory;
  for (auto _ : state) memory = measureLoad(folder);
  const auto perWeightByte = [](std::size_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(benchModels().weightBytes);
  };
  state.counters["peak_per_weight_byte"] = perWeightByte(memory.peak);
  state.counters["settled_per_weight_byte"] = perWeightByte(memory.settled);
}

void BM_LoadProgram(benchmark::State& state) { load(state, benchModels().program); }
BENCHMARK(BM_LoadProgram)->Unit(benchmark::kMillisecond);

void BM_LoadOnnxFolder(benchmark::State& state) { load(state, benchModels().onnx); }
BENCHMARK(BM_LoadOnnxFolder)->Unit(benchmark::kMillisecond);

void predict(benchmark::State& state, const fs::path& folder) {
  const auto model = MLModel::load(folder);
  auto x = MLMultiArray::create({kFrames, kWidth}, MLMultiArrayDataType::float32);
  for (std::int64_t i = 0; i < x->count(); ++i) x->setValue(i, static_cast<double>(i % 7) * 0.1);
  const MLDictionaryFeatureProvider input({{"x", MLFeatureValue(x)}});
  for (auto _ : state) benchmark::DoNotOptimize(model->prediction(input).get());
}

void BM_PredictProgram(benchmark::State& state) { predict(state, benchModels().program); }
BENCHMARK(BM_PredictProgram)->Unit(benchmark::kMillisecond);

void BM_PredictOnnxFolder(benchmark::State& state) { predict(state, benchModels().onnx); }
BENCHMARK(BM_PredictOnnxFolder)->Unit(benchmark::kMillisecond);

}  // namespace
