// Overlay quads: positions arrive in clip space; "World" is the identity the sprite renderer binds.
float4x4 World;

struct VS_INPUT
{
    float4 position : POSITION;
    float4 colour : COLOR0;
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
    output.position = mul(input.position, World);
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
