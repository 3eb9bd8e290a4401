#pragma once
// The on-foot sample data, built from seeded code over the sample figure of tools/model: pedestrian type
// folders ("Pedestrians\<type>": body with gun markers, skeleton, every animation a type reads, two skins,
// sound sets) and the character folder ("Player\<name>": body, skeleton, animations, "1.CAM", hit sounds),
// plus the shared "Textures\PedShadow.KXT" and "Models\PlayerFlame.KXM".
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/MeshWriter.h"

// Gun markers a body carries: bits 1 the machine gun, 2 the pistol, 4 the bazooka.
constexpr std::uint32_t kAllGunMarkers = 7;

// The sample figure's body with an empty part placed by the nodes "GUNPOS_Arm2_Hand", "PISTOLPOS_Arm2_Hand"
// and "BAZOOKAPOS_Arm2_Hand" (those of `markers`) at the right hand, pointing forward (-z).
MeshData MarkedFigureBody(const std::u16string& texture, std::uint32_t markers = kAllGunMarkers);

// Each writes below the game folder `root` (ending in a slash); false when a file cannot be written. The
// seed picks the type's colours.
bool WritePedestrianType(const std::u16string& root, const std::u16string& name, std::uint32_t seed,
                         std::uint32_t markers = kAllGunMarkers);
bool WriteCharacter(const std::u16string& root, const std::u16string& name);
bool WriteOnFootShared(const std::u16string& root);

// The type folders of the sample game.
extern const std::vector<std::u16string> SamplePedestrianTypes;
// The gun markers of a sample type: the armed men carry one weapon each ("TERRORIST1" the machine gun,
// "TERRORIST2" the pistol, "TERRORIST3" the bazooka), the brawler "TERRORIST4" none, the others all three.
std::uint32_t SampleGunMarkers(const std::u16string& type);
