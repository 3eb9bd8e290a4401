// Characters skinned on the device: each vertex follows one bone of "WorldArray" (the bone index arrives as a
// float) and is lit by the dynamic lights' first direction, diffuse colour and ambient sum.
float4x3 WorldArray[72];
float4x4 View;
float4x4 Proj;
float3 LightDir;
float3 LightDiffuse;
float4 LightAmbient;

struct VS_INPUT
{
    float4 position : POSITION;
    float bone : BLENDINDICES;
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
    float4x3 bone = WorldArray[(int)input.bone];
    float3 world = mul(input.position, bone);
    float3 normal = normalize(mul(input.normal, (float3x3)bone));
    output.position = mul(mul(float4(world, 1), View), Proj);
    float light = saturate(dot(normal, -LightDir));
    output.colour = float4(saturate(LightAmbient.rgb + LightDiffuse * light), 1);
    output.uv = input.uv;
    return output;
}
