// The city seen by a car's headlight: placed as the city is ("World", "View", "Proj"), and where the same
// point falls in the light's projector ("ShadowAdjustment", texture space of the beam and the shadow map)
// and how far from the light it lies ("ShadowMatrix", scaled by "RangeScale" to 0..1 over the beam).
float4x4 World;
float4x4 View;
float4x4 Proj;
float4x4 ShadowMatrix;
float4x4 ShadowAdjustment;
float RangeScale;

struct VS_INPUT
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 beam : TEXCOORD1;
    float depth : TEXCOORD2;
};

VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = mul(input.position, World);
    output.position = mul(mul(world, View), Proj);
    output.uv = input.uv;
    output.beam = mul(world, ShadowAdjustment);
    output.depth = mul(world, ShadowMatrix).w * RangeScale;
    return output;
}
