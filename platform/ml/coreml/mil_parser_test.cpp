#include "platform/ml/coreml/mil_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace mil_parser_test {

// A program written the way the compiler prints one: the header with its build information,
// function attributes, and every kind of operation line.
constexpr std::string_view kProgram = R"(program(1.3)
[buildInfo = dict<string, string>({{"coremlc-component-MIL", "3"}, {"coremlc-version", "3"}})]
{
    func main<ios18>(state<tensor<fp16, [1, 4]>> cache, tensor<fp32, [?, 4]> x) [FlexibleShapeInformation = tuple<tuple<string, dict<string, tensor<int32, [?]>>>, tuple<string, dict<string, list<tensor<int32, [2]>, ?>>>>((("DefaultShapes", {{"x", [1, 4]}}), ("RangeDims", {{"x", [[1, 8], [4, 4]]}})))] {
            tensor<fp32, [4]> w = const()[name = string("w"), val = tensor<fp32, [4]>(BLOBFILE(path = string("@model_path/weights/weight.bin"), offset = uint64(64)))];
            tensor<fp32, [2]> k = const()[name = string("k\"quoted\""), val = tensor<fp32, [2]>([0x1p+0, -0x1.8p+1])];
            tensor<fp16, [1, 4]> old = read_state(input = cache);
            tensor<fp32, [?, 8]> joined = concat(axis = int32(-1), interleave = bool(false), values = (x, x))[name = string("joined")];
            tensor<fp32, [?, 4]> a, tensor<fp32, [?, 4]> b = split(x = joined, num_splits = int32(2), axis = int32(1));
            write_state(data = old, input = cache);
            tensor<fp32, [?, 4]> y = clip(x = a, alpha = fp32(-inf), beta = fp32(0x1.9p+3));
        } -> (y, b);
    func other<ios17>(tensor<int32, []> n) {
        } -> (n);
}
)";

TEST(MilParserTest, ReadsEveryKindOfLineTheCompilerPrints) {
  const MilProgram program = parseMilProgram(kProgram, "model.mil");
  EXPECT_EQ(program.version, "1.3");
  ASSERT_EQ(program.functions.size(), 2U);
  const MilFunction& main = program.functions[0];
  EXPECT_EQ(main.name, "main");
  EXPECT_EQ(main.opset, "ios18");
  ASSERT_EQ(main.inputs.size(), 2U);
  EXPECT_EQ(main.inputs[0].type.kind, MilType::Kind::state);
  EXPECT_EQ(main.inputs[0].type.dataType, MilDataType::float16);
  EXPECT_EQ(main.inputs[1].type.shape, (std::vector<std::int64_t>{-1, 4}));
  EXPECT_EQ(main.outputs, (std::vector<std::string>{"y", "b"}));
  ASSERT_EQ(main.operations.size(), 7U);

  const MilOperation& weight = main.operations[0];
  EXPECT_EQ(weight.type, "const");
  ASSERT_TRUE(weight.attributes.at("val").blob.has_value());
  EXPECT_EQ(weight.attributes.at("val").blob->path, "@model_path/weights/weight.bin");
  EXPECT_EQ(weight.attributes.at("val").blob->offset, 64U);

  const MilOperation& constant = main.operations[1];
  EXPECT_EQ(constant.attributes.at("name").strings, (std::vector<std::string>{"k\"quoted\""}));
  EXPECT_EQ(constant.attributes.at("val").numbers, (std::vector<double>{1.0, -3.0}));

  const MilOperation& joined = main.operations[3];
  EXPECT_TRUE(joined.inputs.at("values").isList);
  ASSERT_EQ(joined.inputs.at("values").bindings.size(), 2U);
  EXPECT_EQ(joined.inputs.at("values").bindings[1].variable, "x");
  EXPECT_EQ(joined.inputs.at("axis").bindings[0].literal->numbers, (std::vector<double>{-1}));

  const MilOperation& split = main.operations[4];
  ASSERT_EQ(split.outputs.size(), 2U);
  EXPECT_EQ(split.outputs[1].name, "b");

  const MilOperation& write = main.operations[5];
  EXPECT_EQ(write.type, "write_state");
  EXPECT_TRUE(write.outputs.empty());

  const MilOperation& clip = main.operations[6];
  EXPECT_EQ(clip.inputs.at("alpha").bindings[0].literal->numbers[0], -INFINITY);
  EXPECT_EQ(clip.inputs.at("beta").bindings[0].literal->numbers[0], 12.5);
  EXPECT_EQ(clip.line, 11);

  EXPECT_TRUE(program.functions[1].operations.empty());
  EXPECT_TRUE(program.functions[1].inputs[0].type.shape.empty());
}

TEST(MilParserTest, RefusesBrokenTextNamingTheLine) {
  struct Broken {
    std::string text;
    const char* says;
  };
  const std::string head = "program(1.3)\n{\n    func main<ios17>(tensor<fp32, [2]> x) {\n";
  const std::string tail = "        } -> (x);\n}";
  for (const Broken& broken : std::vector<Broken>{
           {"", "expected \"program\""},
           {head + "            tensor<fp32, [2]> y = relu(x = x)\n" + tail, "line 5"},
           {head + "            tensor<fp99, [2]> y = relu(x = x);\n" + tail, "fp99"},
           {head + "            tensor<fp32, [-2]> y = relu(x = x);\n" + tail, "not a size"},
           {head + "            tensor<fp32, [2]> y = relu(x = x, x = x);\n" + tail, "twice"},
           {head + "            tensor<fp32, [2]> y = const()[val = fp32(0x1q)];\n" + tail,
            "cannot be read"},
           {head + "            tensor<fp32, [2]> y = const()[val = string(\"open)];\n" + tail,
            "unterminated"},
           {head +
                "            tensor<fp32, [2]> y = const()[val = tensor<fp32, [2]>("
                "BLOBFILE(offset = uint64(64)))];\n" +
                tail,
            "without a path"},
           {head + tail + " trailing", "after the program"},
           {head + "            tensor<fp32, [2]> y = relu(x = x); $\n" + tail, "character"},
       }) {
    try {
      parseMilProgram(broken.text, "model.mil");
      ADD_FAILURE() << broken.text;
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_NE(std::string(error.what()).find(broken.says), std::string::npos)
          << broken.says << " not in: " << error.what();
    }
  }
}

TEST(MilParserTest, RefusesNestingBeyondItsBoundInsteadOfRecursingOn) {
  std::string deep = "program(1.3)\n[a = list<";
  for (int i = 0; i < 1000; ++i) deep += "list<";
  EXPECT_THROW(parseMilProgram(deep, "model.mil"), MLModelError);
  std::string brackets = "program(1.3)\n[a = tensor<fp32, [1]>(";
  brackets += std::string(1000, '[');
  EXPECT_THROW(parseMilProgram(brackets, "model.mil"), MLModelError);
}

}  // namespace mil_parser_test
}  // namespace platform::ml::coreml
