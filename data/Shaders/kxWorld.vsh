// Geometry in world space (decals, particles, sparks, skid marks, shadows, debug lines), seen through the
// world's "View" and "Proj". USE_WORLD places it with its own "World" first; USE_COLOUR takes a vertex
// colour, else the geometry is white; NO_TEXCOORD for vertices without texture coordinates; USE_FOG hands the
// world position on to pixels that fog by their own distance.
#ifdef USE_WORLD
float4x4 World;
#endif
float4x4 View;
float4x4 Proj;

struct VS_INPUT
{
    float4 position : POSITION;
#ifdef USE_COLOUR
    float4 colour : COLOR0;
#endif
#ifndef NO_TEXCOORD
    float2 uv : TEXCOORD0;
#endif
};

struct VS_OUTPUT
{
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
#ifdef USE_FOG
    float3 world : TEXCOORD1;
#endif
};

VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 position = input.position;
#ifdef USE_WORLD
    position = mul(position, World);
#endif
    output.position = mul(mul(position, View), Proj);
#ifdef USE_FOG
    output.world = position.xyz;
#endif
#ifdef USE_COLOUR
    output.colour = input.colour;
#else
    output.colour = float4(1, 1, 1, 1);
#endif
#ifndef NO_TEXCOORD
    output.uv = input.uv;
#else
    output.uv = float2(0, 0);
#endif
    return output;
}
