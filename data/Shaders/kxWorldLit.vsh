// The city's surfaces: placed by "World" (identity for the streamed batches), lit by the three lights of the
// parameter set they hang under (the sky's static lights on the world, its dynamic ones on the game's set).
// The world position goes on to the pixels, which fog by their own distance: a street is one long quad.
// SCREEN_POSITION passes the clip-space position on as well, for pixels that look up what the screen shows.
float4x4 World;
float4x4 View;
float4x4 Proj;
float3 LightDir[3];
float4 LightDiffuse[3];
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
    float3 world : TEXCOORD1;
#ifdef SCREEN_POSITION
    float4 screen : TEXCOORD2;
#endif
};

VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = mul(input.position, World);
    float3 normal = normalize(mul(input.normal, (float3x3)World));
    output.position = mul(mul(world, View), Proj);
    float3 light = LightAmbient.rgb;
    for (int i = 0; i < 3; ++i)
    {
        light += LightDiffuse[i].rgb * saturate(dot(normal, -LightDir[i]));
    }
    output.colour = float4(saturate(light), 1);
    output.uv = input.uv;
    output.world = world.xyz;
#ifdef SCREEN_POSITION
    output.screen = output.position;
#endif
    return output;
}
