#pragma once
// The sample models of the game folder, built from seeded code: the unit box and sphere the game state
// keeps, and a textured walking figure of 20 bones ("Pedestrians\HOOKER1": body, skeleton, walk and idle).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/MeshWriter.h"

// A vertex of the static sample models; the normal only decides which way a triangle faces.
struct ModelVertex
{
    Vec3 position;
    Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// A box between the corners, each face cut into `cuts` by `cuts` quads of its own four vertices, every
// triangle facing out.
void AddBox(std::vector<ModelVertex>& vertices, std::vector<std::int32_t>& indices, const Vec3& low, const Vec3& high,
            std::int32_t cuts = 1);
// An ellipsoid of rings from the top down and segments round the vertical axis, every triangle facing out; v
// runs from 0 at the top to 1 at the bottom.
void AddEllipsoid(std::vector<ModelVertex>& vertices, std::vector<std::int32_t>& indices, const Vec3& centre,
                  const Vec3& radii, std::int32_t rings, std::int32_t segments);
// One stream of position and texture coordinate per vertex (stride 20).
GeometryChunkData StaticChunk(const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices);
// One node of one part drawn with one material: the effect with "Tex0" set to the texture.
MeshData TexturedMesh(const std::vector<ModelVertex>& vertices, const std::vector<std::int32_t>& indices,
                      const std::u16string& effect, const std::u16string& texture, const std::u16string& name,
                      const Box& box);

// The boss chopper "Models\Chopper.KXM", facing -z: a body with its tail boom, and the rotors as nodes of
// their own, "Heli blades [main]" above the body turning about y and "Heli blades [back]" at the tail turning
// about x.
MeshData ChopperMesh(const std::u16string& texture);
// The world marker "Models\Marker.KXM": a head pointing down (-y) on a shaft, 20 high above its origin.
MeshData MarkerMesh(const std::u16string& texture);
// The HUD's objective arrow "Models\Arrow.KXM": an arrow a unit long round its origin, pointing along -z
// like every model's front, drawn in the HUD pass with "kxArrow.KXS" in its "ArrowColor".
MeshData ArrowMesh(const std::u16string& texture);
// The coin above a waiting taxi passenger "Models\Currency.KXM": a disc 6 across, facing z.
MeshData CoinMesh(const std::u16string& texture);
// A taxi drop-off "Models\Droppoint.KXM": four posts and a frame round a square 40 across, 13 high.
MeshData DropPointMesh(const std::u16string& texture);
// The figure at a car's wheel "Player\Drivers\Driver.KXM": a seated torso and a head above its origin.
MeshData DriverMesh(const std::u16string& texture);

// Triangles of a static model: position and texture coordinate per vertex (stride 20).
MeshData UnitBoxMesh(const std::u16string& texture);
MeshData UnitSphereMesh(const std::u16string& texture, std::int32_t rings, std::int32_t segments);
// A race checkpoint's gate facing -z: two posts 60 apart and a bar across their tops, 40 high, standing on
// the origin. Cars pass within twice its half-size diagonal (about 72) of its place.
MeshData CheckpointGateMesh(const std::u16string& texture);
// A sky dome around the origin drawn with "kxSky.KXS": a sphere whose texture's v runs from the zenith (0)
// through the horizon (0.5) to the nadir (1).
MeshData SkyDomeMesh(const std::u16string& texture, float radius, std::int32_t rings, std::int32_t segments);
// A sky box around the origin drawn with "kxSky.KXS" whose face i (+x, -x, +y, -y, +z, -z) shows the centre
// of column i of a texture six columns wide: one colour a side.
MeshData SkyBoxMesh(const std::u16string& texture, float halfSize);

// The figure stands about 18 units tall with its pelvis at the origin and faces -z; bone i's box is
// skinned to bone i, and its half extents are the bone's third point (none for the root).
SkeletonData FigureSkeleton();
MeshData FigureBody(const std::u16string& texture);
// A walk cycle of `seconds` (four keys and a closing one) and a breathing idle.
AnimationData FigureWalk(float seconds);
AnimationData FigureIdle();
// The right arm raised and waving, 0.8 s a cycle.
AnimationData FigureWave();

// A 64 by 64 picture (B, G, R, A bytes) of coloured bands with seeded speckles.
std::vector<std::uint8_t> SamplePicture(std::uint32_t seed, std::uint32_t colourA, std::uint32_t colourB);
