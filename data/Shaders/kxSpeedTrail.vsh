// Speed trails: each ring vertex is pushed out along its ring direction by its size, which narrows with the
// age of its ring ("Timer" minus the ring's time stamp, in the segment's clock units); the glow is the
// strength and fades out over the 3 units a band lives.
float4x4 View;
float4x4 Proj;
float Timer;

struct VS_INPUT
{
    float4 position : POSITION;
    float3 ring : NORMAL0;
    float3 axis : NORMAL1;
    float stamp : TEXCOORD0;
    float size : TEXCOORD1;
    float strength : TEXCOORD2;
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
    float age = saturate((Timer - input.stamp) / 3.0);
    float4 position = float4(input.position.xyz + input.ring * input.size * (1 - 0.5 * age), 1);
    output.position = mul(mul(position, View), Proj);
    output.colour = float4(1, 1, 1, input.strength * (1 - age));
    output.uv = float2(age, 0.5);
    return output;
}
