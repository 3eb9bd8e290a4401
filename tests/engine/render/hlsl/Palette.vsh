// vs_2_0: an array of constants at an explicit register indexed per vertex, an array of 4x3 matrices,
// out parameters, a second colour.
float4x4 WorldViewProj : register(c0);
float4 Palette[4] : register(c8);
float4x3 Offsets[2];

void main(float4 position : POSITION, float2 select : TEXCOORD0,
          out float4 outPosition : POSITION, out float4 outColour : COLOR0, out float4 outSpecular : COLOR1)
{
    float3 moved = mul(position, Offsets[1]);
    outPosition = mul(float4(moved, 1.0), WorldViewProj);
    outColour = Palette[(int)select.x];
    outSpecular = Palette[3];
}
