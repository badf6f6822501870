/*
 * Builds GL programs from shader source. shaderSource reads a named shader from the Qt resources,
 * and expandIncludes splices in its parts recursively. make compiles and links the two named
 * sources through fromSource. Each compile or link failure deletes the GL objects made so far and
 * returns the driver's info log in the message. The resulting GpuProgram hands its name back to
 * its device for deferred deletion.
 */
#include "platform/GpuProgram.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <QFile>

namespace tv::platform {

namespace {

QString shaderLog(QOpenGLExtraFunctions& gl, GLuint shader)
{
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so that a log length of 0 still gives a zero-terminated empty string; the
    // text is taken up to its first zero byte and trimmed.
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return QString::fromUtf8(log.constData()).trimmed();
}

// Same as shaderLog, for a program's link log.
QString programLog(QOpenGLExtraFunctions& gl, GLuint program)
{
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    QByteArray log(std::max(length, 1), '\0');
    gl.glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return QString::fromUtf8(log.constData()).trimmed();
}

// On a compile failure the shader is deleted here, so the caller owns a shader name only on
// success.
model::Result<GLuint> compile(QOpenGLExtraFunctions& gl, GLenum stage, const QByteArray& source, const QString& label)
{
    const GLuint shader = gl.glCreateShader(stage);
    if (shader == 0)
        return model::fail(QStringLiteral("shader %1 could not be made").arg(label));
    const char* text = source.constData();
    const GLint length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        const QString log = shaderLog(gl, shader);
        gl.glDeleteShader(shader);
        return model::fail(QStringLiteral("shader %1 does not compile: %2").arg(label, log));
    }
    return shader;
}

}  // namespace

model::Result<QByteArray> GpuProgram::shaderSource(const QString& name)
{
    // The top shader and every part it includes are read through this lambda, so a missing part
    // fails with the same message.
    const auto read = [](const QString& shader) -> model::Result<QByteArray> {
        QFile file(QStringLiteral(":/shaders/%1.glsl").arg(shader));
        if (!file.open(QIODevice::ReadOnly))
            return model::fail(QStringLiteral("no shader named '%1'").arg(shader));
        return file.readAll();
    };
    model::Result<QByteArray> source = read(name);
    if (!source)
        return source;
    return expandIncludes(*source, read);
}

model::Result<QByteArray> GpuProgram::expandIncludes(
    const QByteArray& source, const std::function<model::Result<QByteArray>(const QString&)>& readPart, int depth)
{
    static constexpr QByteArrayView kDirective = "#include \"";
    if (!source.contains(kDirective))
        return source;
    QByteArray expanded;
    expanded.reserve(source.size());
    qsizetype start = 0;
    while (start < source.size()) {
        // Walks the source one line at a time. A last line without a newline ends at the end of
        // the source, and then end and next are equal.
        const qsizetype newline = source.indexOf('\n', start);
        const qsizetype end = newline < 0 ? source.size() : newline;
        const qsizetype next = newline < 0 ? source.size() : newline + 1;
        const QByteArrayView line = QByteArrayView(source).sliced(start, end - start);
        // Only a whole line counts as a directive: `#include "common"` gives the part "common",
        // taken between the directive and the closing quote. The directive must start the line,
        // with no leading space.
        if (line.startsWith(kDirective) && line.size() > kDirective.size() && line.endsWith('"')) {
            const QString part =
                QString::fromUtf8(line.sliced(kDirective.size(), line.size() - kDirective.size() - 1));
            // The top source has depth 0. With kMaxIncludeDepth 4, parts nest four deep, and a
            // directive found at depth 4 fails, which also stops a part that includes itself.
            if (depth >= kMaxIncludeDepth)
                return model::fail(QStringLiteral("shader part '%1' is included too deeply").arg(part));
            model::Result<QByteArray> text = readPart(part);
            if (!text)
                return text;
            model::Result<QByteArray> nested = expandIncludes(*text, readPart, depth + 1);
            if (!nested)
                return nested;
            // The expanded part replaces the directive line together with its newline, so a part
            // that does not end in a newline runs into the line that follows.
            expanded += *nested;
        } else {
            expanded += QByteArrayView(source).sliced(start, next - start);
        }
        start = next;
    }
    return expanded;
}

model::Result<std::shared_ptr<GpuProgram>> GpuProgram::make(GpuContext& context, const QString& vertexName,
                                                            const QString& fragmentName)
{
    model::Result<QByteArray> vertex = shaderSource(vertexName);
    if (!vertex)
        return vertex.failure();
    model::Result<QByteArray> fragment = shaderSource(fragmentName);
    if (!fragment)
        return fragment.failure();
    // The label "vertex/fragment" names the pair in failure messages.
    return fromSource(context, *vertex, *fragment, vertexName + QLatin1Char('/') + fragmentName);
}

model::Result<std::shared_ptr<GpuProgram>> GpuProgram::fromSource(GpuContext& context, const QByteArray& vertexSource,
                                                                  const QByteArray& fragmentSource,
                                                                  const QString& label)
{
    QOpenGLExtraFunctions& gl = context.gl;
    model::Result<GLuint> vertex = compile(gl, GL_VERTEX_SHADER, vertexSource, label + QStringLiteral(" (vertex)"));
    if (!vertex)
        return vertex.failure();
    model::Result<GLuint> fragment =
        compile(gl, GL_FRAGMENT_SHADER, fragmentSource, label + QStringLiteral(" (fragment)"));
    if (!fragment) {
        // The vertex shader made already is deleted before the fragment failure is returned.
        gl.glDeleteShader(*vertex);
        return fragment.failure();
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, *vertex);
    gl.glAttachShader(program, *fragment);
    gl.glLinkProgram(program);
    // The program keeps what it needs; the shader objects go now.
    gl.glDeleteShader(*vertex);
    gl.glDeleteShader(*fragment);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const QString log = programLog(gl, program);
        gl.glDeleteProgram(program);
        return model::fail(QStringLiteral("program %1 does not link: %2").arg(label, log));
    }
    // The device is held weakly, so the program does not keep it alive; the destructor hands the
    // name back only while the device still exists.
    return std::shared_ptr<GpuProgram>(new GpuProgram(context.device.weak_from_this(), program));
}

GpuProgram::GpuProgram(std::weak_ptr<GpuDevice> device, unsigned name) : device_(std::move(device)), name_(name) {}

GpuProgram::~GpuProgram()
{
    if (const std::shared_ptr<GpuDevice> device = device_.lock())
        device->deferDeletion(GpuDevice::ObjectKind::program, name_);
}

void GpuProgram::use(GpuContext& context) const
{
    context.gl.glUseProgram(name_);
}

void GpuProgram::setSampler(GpuContext& context, const char* uniform, int unit) const
{
    // The uniform is looked up on every call, and a location of -1 (a name the linker dropped) is
    // skipped.
    const GLint location = context.gl.glGetUniformLocation(name_, uniform);
    if (location >= 0)
        context.gl.glUniform1i(location, unit);
}

}  // namespace tv::platform
