// vs_1_1: a matrix by registers, structs in and out, colour and texture coordinates passed on.
float4x4 WorldViewProj;

struct VS_INPUT
{
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    output.position = mul(input.position, WorldViewProj);
    output.diffuse = input.diffuse;
    output.uv = input.uv;
    return output;
}
