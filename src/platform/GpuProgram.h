#pragma once
// GpuProgram: a linked GLSL program of a GPU device, made from a named
// vertex and fragment shader pair. Named shaders are the files
// src/shaders/<name>.glsl, compiled into the program as the Qt resources
// ":/shaders/<name>.glsl" (GLSL 3.30 core). GLSL has no include of its own:
// a line `#include "part"` in a named shader stands for the text of the
// shader part ":/shaders/part.glsl", spliced in before compiling.
//
// Threads: make and use inside GPU jobs; the handle may be dropped on any
// thread (the GL program is then deleted on the GPU thread).

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tv::platform {

class GpuDevice;
struct GpuContext;

class GpuProgram {
public:
    // The source of a named shader with its parts spliced in; a failure "no
    // shader named 'x'" when the resource (or a part) is missing.
    [[nodiscard]] static model::Result<QByteArray> shaderSource(const QString& name);
    // Parts nest no deeper than this (a part including itself fails).
    static constexpr int kMaxIncludeDepth = 4;
    // `source` with each `#include "part"` line replaced by readPart(part),
    // itself expanded; any thread.
    [[nodiscard]] static model::Result<QByteArray>
    expandIncludes(const QByteArray& source, const std::function<model::Result<QByteArray>(const QString&)>& readPart,
                   int depth = 0);

    // GPU job: compiles and links the pair. Failures name the shader and
    // carry the driver's log.
    [[nodiscard]] static model::Result<std::shared_ptr<GpuProgram>> make(GpuContext& context,
                                                                         const QString& vertexName,
                                                                         const QString& fragmentName);
    [[nodiscard]] static model::Result<std::shared_ptr<GpuProgram>> fromSource(GpuContext& context,
                                                                               const QByteArray& vertexSource,
                                                                               const QByteArray& fragmentSource,
                                                                               const QString& label);

    ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    [[nodiscard]] unsigned name() const { return name_; }
    // GPU job: makes the program current.
    void use(GpuContext& context) const;
    // GPU job: sets a sampler uniform to a texture unit; the program must be
    // in use. Unknown names are ignored (the compiler may drop them).
    void setSampler(GpuContext& context, const char* uniform, int unit) const;

private:
    GpuProgram(std::weak_ptr<GpuDevice> device, unsigned name);

    std::weak_ptr<GpuDevice> device_;
    unsigned name_ = 0;
};

}  // namespace tv::platform
