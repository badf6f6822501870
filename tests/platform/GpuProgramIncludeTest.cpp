// Shader parts: a named shader's `#include "part"` lines are replaced by the
// part's text before compiling, parts may include parts, and a missing or
// endlessly nested part fails with its name.

#include "platform/GpuProgram.h"

#include <gtest/gtest.h>

#include <map>

namespace tv::platform {
namespace {

using model::Result;

// Reads parts from a table instead of the resources.
auto partsFrom(std::map<QString, QByteArray> parts)
{
    return [parts = std::move(parts)](const QString& name) -> Result<QByteArray> {
        const auto found = parts.find(name);
        if (found == parts.end())
            return model::fail(QStringLiteral("no shader named '%1'").arg(name));
        return found->second;
    };
}

TEST(GpuProgramIncludeTest, SourceWithoutDirectivesIsUnchanged)
{
    const QByteArray source = "#version 330 core\n// #include \"not a directive\"\nvoid main() {}";
    const Result<QByteArray> expanded = GpuProgram::expandIncludes(source, partsFrom({}));
    ASSERT_TRUE(expanded) << expanded.error().toStdString();
    EXPECT_EQ(*expanded, source);
}

TEST(GpuProgramIncludeTest, DirectiveLinesAreReplacedByTheirPartsNestedOnes)
{
    const Result<QByteArray> expanded = GpuProgram::expandIncludes(
        "#version 330 core\n#include \"outer\"\nvoid main() {}\n",
        partsFrom({{QStringLiteral("outer"), "float a;\n#include \"inner\"\nfloat c;\n"},
                   {QStringLiteral("inner"), "float b;\n"}}));
    ASSERT_TRUE(expanded) << expanded.error().toStdString();
    EXPECT_EQ(*expanded, QByteArray("#version 330 core\nfloat a;\nfloat b;\nfloat c;\nvoid main() {}\n"));
}

TEST(GpuProgramIncludeTest, MissingPartFailsWithItsName)
{
    const Result<QByteArray> expanded = GpuProgram::expandIncludes("#include \"gone\"\n", partsFrom({}));
    ASSERT_FALSE(expanded);
    EXPECT_EQ(expanded.error(), QStringLiteral("no shader named 'gone'"));
}

TEST(GpuProgramIncludeTest, PartIncludingItselfFails)
{
    const Result<QByteArray> expanded =
        GpuProgram::expandIncludes("#include \"loop\"\n", partsFrom({{QStringLiteral("loop"), "#include \"loop\"\n"}}));
    ASSERT_FALSE(expanded);
    EXPECT_EQ(expanded.error(), QStringLiteral("shader part 'loop' is included too deeply"));
}

TEST(GpuProgramIncludeTest, HapQProgramsShareTheirColourConversion)
{
    for (const char* program : {"hapQToBGRA", "hapQAlphaToBGRA"}) {
        const Result<QByteArray> source = GpuProgram::shaderSource(QLatin1String(program));
        ASSERT_TRUE(source) << program;
        EXPECT_FALSE(source->contains("#include")) << program;
        EXPECT_EQ(source->count("vec3 scaledYCoCgToRGB(vec4 texel)"), 1) << program;
        EXPECT_TRUE(source->startsWith("#version 330 core\n")) << program;
    }
}

}  // namespace
}  // namespace tv::platform
