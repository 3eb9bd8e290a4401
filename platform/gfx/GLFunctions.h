/*
 * Declares the backend's OpenGL calls as function pointers, all generated from one list macro so
 * that the set of names is written down once. Each list entry pairs a pointer type from
 * glcorearb.h with a short name, and expanding the list inside gfx::gl turns it into a variable
 * that the backend calls like a function, as in gl::Flush(). Load takes a lookup callback that
 * maps a name to an address. It has to succeed, with a context current, before anything is called
 * through these pointers. The pointers are shared by the whole program and do not belong to a
 * device object.
 */
#pragma once
// OpenGL 4.5 core entry points, loaded through SDL once a context exists. Internal to the GL backend.
#include <GL/glcorearb.h>

// X is a macro of two arguments, the pointer type and the name without its gl prefix, so whoever
// expands the list decides what an entry becomes. To add a call, add one line here and end every
// line but the last with a backslash; a // comment inside would swallow the lines after it, since
// lines are joined before comments are removed. The type must match the function, as nothing
// checks the address against it. ClipControl and the calls that take an object's name instead of a
// binding, such as TextureStorage2D, became core in 4.5, which sets the lowest usable context
// version.
#define GFX_GL_FUNCTIONS(X)                                                                                  \
    X(PFNGLGETSTRINGPROC, GetString)                                                                         \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                     \
    X(PFNGLGETERRORPROC, GetError)                                                                           \
    X(PFNGLENABLEPROC, Enable)                                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                             \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                                     \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                         \
    X(PFNGLCULLFACEPROC, CullFace)                                                                           \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                                     \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                                 \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                         \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                         \
    X(PFNGLDEPTHRANGEFPROC, DepthRangef)                                                                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                         \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                                                 \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                                       \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                         \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                                                     \
    X(PFNGLSTENCILOPPROC, StencilOp)                                                                         \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                                                     \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                           \
    X(PFNGLSCISSORPROC, Scissor)                                                                             \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                       \
    X(PFNGLCLEARDEPTHFPROC, ClearDepthf)                                                                     \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                                                   \
    X(PFNGLCLEARPROC, Clear)                                                                                 \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                     \
    X(PFNGLFLUSHPROC, Flush)                                                                                 \
    X(PFNGLFINISHPROC, Finish)                                                                               \
    X(PFNGLCREATETEXTURESPROC, CreateTextures)                                                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                               \
    X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                                                           \
    X(PFNGLTEXTURESTORAGE3DPROC, TextureStorage3D)                                                           \
    X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                                                         \
    X(PFNGLTEXTURESUBIMAGE3DPROC, TextureSubImage3D)                                                         \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, CompressedTextureSubImage2D)                                     \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, CompressedTextureSubImage3D)                                     \
    X(PFNGLTEXTUREPARAMETERIPROC, TextureParameteri)                                                         \
    X(PFNGLTEXTUREPARAMETERIVPROC, TextureParameteriv)                                                       \
    X(PFNGLGENERATETEXTUREMIPMAPPROC, GenerateTextureMipmap)                                                 \
    X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                                                       \
    X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, GetCompressedTextureSubImage)                                   \
    X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                                                             \
    X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                                                           \
    X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                                                               \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                               \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                         \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                         \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                                       \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                     \
    X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                                                                 \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                 \
    X(PFNGLNAMEDBUFFERDATAPROC, NamedBufferData)                                                             \
    X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                                                       \
    X(PFNGLMAPNAMEDBUFFERRANGEPROC, MapNamedBufferRange)                                                     \
    X(PFNGLUNMAPNAMEDBUFFERPROC, UnmapNamedBuffer)                                                           \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                               \
    X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                                                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                             \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib)                                             \
    X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, DisableVertexArrayAttrib)                                           \
    X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat)                                             \
    X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding)                                           \
    X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer)                                             \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer)                                           \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                   \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                                                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                   \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                                                             \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                       \
    X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                                                       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                       \
    X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)                                             \
    X(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, NamedFramebufferTextureLayer)                                   \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, NamedFramebufferDrawBuffer)                                       \
    X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, NamedFramebufferReadBuffer)                                       \
    X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, CheckNamedFramebufferStatus)                                     \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                             \
    X(PFNGLCREATEQUERIESPROC, CreateQueries)                                                                 \
    X(PFNGLGENQUERIESPROC, GenQueries)                                                                       \
    X(PFNGLDELETEQUERIESPROC, DeleteQueries)                                                                 \
    X(PFNGLBEGINQUERYPROC, BeginQuery)                                                                       \
    X(PFNGLENDQUERYPROC, EndQuery)                                                                           \
    X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv)                                                         \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                       \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                                               \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                         \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                               \
    X(PFNGLDELETESYNCPROC, DeleteSync)

namespace gfx::gl
{
// One entry becomes one declaration: X(PFNGLCLEARPROC, Clear) turns into extern PFNGLCLEARPROC
// Clear; and the semicolon belongs to this macro because the list puts no separator between
// entries. With extern the header only declares the pointers, so it can be included in many source
// files, while each pointer used needs exactly one definition in the program. Dropping extern
// would define them again in every source file that includes the header and break the link. The
// parameters stay without parentheses because they form a declaration and not an expression.
#define GFX_GL_DECLARE(type, name) extern type name;
// The namespace matters because the short names are common words that the device class uses too.
// GLDevice::Flush has to call gl::Flush(), since a plain Flush() there would find the member and
// call itself without end. The pointers are ordinary variables and hold no usable address until
// loading has filled them. That also binds destructors: GLShader calls gl::DeleteShader when it is
// destroyed, so shader objects must go while the pointers are loaded and the context is still
// current. Only the helper macro is undefined afterwards; the list stays defined and can be
// expanded again with another X.
GFX_GL_FUNCTIONS(GFX_GL_DECLARE)
#undef GFX_GL_DECLARE

// Loads every entry point of the current context; false when one is missing.
bool Load(void* (*getProcAddress)(const char*));
} // namespace gfx::gl
