// Characters skinned on the CPU: the vertices arrive in world space ("World" is the identity) and are lit
// by the dynamic lights' first direction, diffuse colour and ambient sum.
float4x4 World;
float4x4 View;
float4x4 Proj;
float3 LightDir;
float3 LightDiffuse;
float4 LightAmbient;

struct VS_INPUT
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct VS_OUTPUT
{
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = mul(input.position, World);
    float3 normal = normalize(mul(input.normal, (float3x3)World));
    output.position = mul(mul(world, View), Proj);
    float light = saturate(dot(normal, -LightDir));
    output.colour = float4(saturate(LightAmbient.rgb + LightDiffuse * light), 1);
    output.uv = input.uv;
    return output;
}
