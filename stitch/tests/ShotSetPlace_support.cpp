#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ShotSetPlace.h"

// A named namespace: the generator's other file shares this one's unity batch, and both have
// helpers of the same kind (hashes, noise).
namespace shotset_place {

constexpr double kDegree = M_PI / 180.0;
// The eye above the ground, metres.
constexpr double kEyeHeight = 1.6;
// Where the ground meets the tree line and the buildings' feet: 120 metres away.
const double kFootElevation = -std::atan(kEyeHeight / 120.0) / kDegree;

using Rgb = std::array<double, 3>;

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Rgb Scale(const Rgb& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double Smoothstep(double from, double to, double x) {
    const double t = Clamp01((x - from) / (to - from));
    return t * t * (3 - 2 * t);
}
double Fraction(double x) { return x - std::floor(x); }

// The finaliser of SplitMix64, chained over the values: every input bit moves every output bit.
uint64_t Hash(std::initializer_list<int64_t> values) {
    uint64_t h = 0x2545f4914f6cdd1dull;
    for (int64_t v : values) {
        h += uint64_t(v) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
    }
    return h;
}
// Uniform in [0, 1).
double Unit(std::initializer_list<int64_t> values) { return double(Hash(values) >> 11) / 9007199254740992.0; }

// A value in [-1, 1) fixed by a lattice point of a layer: one multiply-add per coordinate and the
// finaliser of SplitMix64 (this runs for every corner of every octave of every sample).
double LatticeValue(int64_t layer, int64_t i, int64_t j, int64_t k = 0) {
    uint64_t h = uint64_t(layer) * 0x9e3779b97f4a7c15ull + uint64_t(i) * 0xc2b2ae3d27d4eb4full +
                 uint64_t(j) * 0x165667b19e3779f9ull + uint64_t(k) * 0x27d4eb2f165667c5ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    h ^= h >> 31;
    return double(h >> 11) / 4503599627370496.0 - 1.0;
}

// Quintic between the lattice points, so that the noise's slope is continuous too (no creases for
// the corner finder to latch on to).
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Value noise in [-1, 1] on the integer lattice of the plane, and of space.
double Noise(int64_t layer, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t i = int64_t(fx), j = int64_t(fy);
    const double sx = Fade(x - fx), sy = Fade(y - fy);
    return Lerp(Lerp(LatticeValue(layer, i, j), LatticeValue(layer, i + 1, j), sx),
                Lerp(LatticeValue(layer, i, j + 1), LatticeValue(layer, i + 1, j + 1), sx), sy);
}
double Noise(int64_t layer, double x, double y, double z) {
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int64_t i = int64_t(fx), j = int64_t(fy), k = int64_t(fz);
    const double sx = Fade(x - fx), sy = Fade(y - fy), sz = Fade(z - fz);
    auto at = [&](int64_t a, int64_t b, int64_t c) { return LatticeValue(layer, a, b, c); };
    const double x00 = Lerp(at(i, j, k), at(i + 1, j, k), sx), x10 = Lerp(at(i, j + 1, k), at(i + 1, j + 1, k), sx);
    const double x01 = Lerp(at(i, j, k + 1), at(i + 1, j, k + 1), sx);
    const double x11 = Lerp(at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1), sx);
    return Lerp(Lerp(x00, x10, sy), Lerp(x01, x11, sy), sz);
}

// Octaves of noise in the plane (two coordinates) or in space (three), each twice as fine and half
// as strong as the one before, divided by the sum of their strengths. An octave whose period is
// under four `footprint`s fades out, and one under two is left out: the pixel would only alias it.
template <class... Coordinates>
double Fractal(int64_t layer, int octaves, double footprint, Coordinates... at) {
    double sum = 0, total = 0, amplitude = 1, frequency = 1;
    for (int o = 0; o < octaves; ++o) {
        const double weight = footprint > 0 ? Clamp01(1 / (frequency * footprint) / 2 - 1) : 1.0;
        if (weight > 0) sum += amplitude * weight * Noise(layer * 16 + o, at * frequency...);
        total += amplitude;
        amplitude *= 0.5;
        // Not quite 2, so that the octaves' lattices do not line up.
        frequency *= 2.03;
    }
    return sum / total;
}

// Noise along the horizon: the azimuth on a circle of the given radius, so that it closes on itself.
double AroundNoise(int64_t layer, double azimuth, double radius, int octaves) {
    return Fractal(layer, octaves, 0.0, radius * std::cos(azimuth), radius * std::sin(azimuth));
}

// How much of a pixel `footprint` wide, whose centre lies `distance` from the middle of a line
// `width` wide, the line covers: a box filter across the line.
double LineCover(double distance, double width, double footprint) {
    const double f = std::max(footprint, 1e-9), d = std::fabs(distance);
    return Clamp01((std::min(d + f / 2, width / 2) - std::max(d - f / 2, -width / 2)) / f);
}
// The same for lines `period` apart, one of them through 0.
double GridCover(double x, double period, double width, double footprint) {
    return LineCover(x - period * std::round(x / period), width, footprint);
}

// ---- the buildings ----

struct Building {
    double left, right;  // azimuths, degrees
    double wall;         // elevation of the wall's top, degrees
    double gable;        // height of the roof's ridge above the wall, degrees (0: flat)
    double corner;       // the fraction of the width that faces the light
    double floor;        // the height of a storey, degrees
    int columns;         // windows across
    Rgb facade, roof;
    int64_t id;
};

std::vector<Building> MakeBuildings() {
    static const Rgb kFacades[] = {{196, 184, 160}, {178, 112, 84},  {200, 196, 186}, {150, 150, 146},
                                   {198, 172, 112}, {132, 146, 160}, {186, 150, 126}};
    static const Rgb kRoofs[] = {{146, 70, 52}, {84, 84, 92}, {120, 62, 48}};
    std::vector<Building> buildings;
    int64_t id = 0;
    // A town on one side (tall and close together) and a hamlet of low houses on the other.
    struct Cluster {
        double from, to, lowest, highest, gableChance;
    };
    for (const Cluster& c : {Cluster{-100, -18, 3.0, 11.0, 0.35}, Cluster{96, 138, 1.6, 3.4, 0.9}}) {
        for (double at = c.from; at < c.to; ++id) {
            Building b;
            const double width = 2.5 + 5.0 * Unit({id, 1});
            b.left = at;
            b.right = std::min(at + width, c.to);
            b.wall = c.lowest + (c.highest - c.lowest) * Unit({id, 2});
            b.gable = Unit({id, 3}) < c.gableChance ? 0.6 + 1.4 * Unit({id, 4}) : 0.0;
            b.corner = 0.55 + 0.4 * Unit({id, 5});
            b.floor = 1.45 + 0.3 * Unit({id, 6});
            b.columns = std::max(1, int(std::lround((b.right - b.left) / 1.35)));
            b.facade = kFacades[Hash({id, 7}) % std::size(kFacades)];
            b.roof = kRoofs[Hash({id, 8}) % std::size(kRoofs)];
            b.id = id;
            buildings.push_back(b);
            at = b.right + (Unit({id, 9}) < 0.5 ? 0.0 : 0.4 + 2.0 * Unit({id, 10}));
        }
    }
    // The town's church tower, with a steep spire.
    buildings.push_back({-52.5, -50.7, 17.0, 7.0, 0.6, 2.2, 1, {168, 160, 150}, {84, 92, 96}, ++id});
    return buildings;
}

// The colour of a building at (azimuth, elevation), false where the direction misses it.
bool BuildingColour(double azimuth, double elevation, double footprint, Rgb& rgb) {
    static const std::vector<Building> buildings = MakeBuildings();
    // The tower is the last one and stands in front of the houses it overlaps.
    for (auto b = buildings.rbegin(); b != buildings.rend(); ++b) {
        if (azimuth < b->left || azimuth >= b->right) continue;
        const double u = (azimuth - b->left) / (b->right - b->left);
        const double ridge = b->wall + b->gable * (1 - std::fabs(2 * u - 1));
        if (elevation > ridge) continue;
        const double light = u < b->corner ? 1.0 : 0.7;
        if (elevation > b->wall) {
            // Courses of roof tiles.
            const double courses = GridCover(elevation, 0.3, 0.08, footprint);
            rgb = Scale(b->roof, light * (1 - 0.35 * courses));
            return true;
        }
        rgb = Scale(b->facade, light);
        // A cornice under the roof.
        if (elevation > b->wall - 0.3) {
            rgb = Scale(rgb, 0.78);
            return true;
        }
        // Windows in a grid of storeys and columns; the glass reflects the sky, or a lit room.
        const double storeys = (elevation - kFootElevation) / b->floor;
        const double across = u * b->columns;
        const int64_t row = int64_t(std::floor(storeys)), column = int64_t(std::floor(across));
        const double inRow = (Fraction(storeys) - 0.55) * b->floor, inColumn = (Fraction(across) - 0.5);
        const double columnWidth = (b->right - b->left) / b->columns;
        const double cover = LineCover(inRow, 0.5 * b->floor, footprint) *
                             LineCover(inColumn * columnWidth, 0.45 * columnWidth, footprint);
        if (cover > 0 && storeys < std::floor((b->wall - kFootElevation) / b->floor)) {
            const double kind = Unit({b->id, row, column});
            const Rgb glass = kind < 0.6 ? Rgb{44, 54, 70} : kind < 0.85 ? Rgb{118, 134, 152} : Rgb{192, 168, 116};
            rgb = Mix(rgb, Scale(glass, light), cover);
        }
        return true;
    }
    return false;
}

// ---- the land behind: a tree line, near hills, far hills with a range of mountains ----

double TreeTop(double a) {
    return kFootElevation + 0.9 + 0.7 * AroundNoise(1, a, 20, 3) + 0.6 * std::fabs(AroundNoise(2, a, 150, 2));
}
double NearRidge(double a) { return 1.2 + 4.0 * AroundNoise(3, a, 2.5, 5); }
double FarRidge(double a) {
    const double range = std::pow(std::max(0.0, std::cos(a - 2.3)), 3);
    return 3.0 + 3.0 * AroundNoise(4, a, 1.5, 5) + range * (6.0 + 5.0 * AroundNoise(5, a, 7, 5));
}
// Above this elevation (degrees) all is sky: the far ridge's noises at their largest.
constexpr double kHighestLand = 3.0 + 3.0 + 6.0 + 5.0;

Rgb LandColour(const CqdVect3<double>& d, double azimuth, double elevation, double footprint) {
    // Texture fixed on the sphere: `footprint` is an angle, the noise's units a radian / scale.
    auto texture = [&](int64_t layer, double scale, int octaves) {
        return Fractal(layer, octaves, footprint * scale, d.x * scale, d.y * scale, d.z * scale);
    };
    if (elevation <= TreeTop(azimuth)) {
        const double crowns = texture(6, 400, 4);
        return Scale(Rgb{50, 74, 44}, 1 + 0.9 * crowns);
    }
    if (elevation <= NearRidge(azimuth)) {
        const double forest = Smoothstep(0.0, 0.12, texture(7, 25, 4));
        const Rgb meadow{100, 124, 72}, woods{60, 84, 54};
        return Scale(Mix(meadow, woods, forest), 1 + 0.6 * texture(8, 240, 5));
    }
    // Far away: bluer and paler, with snow on the mountains' tops.
    const Rgb far = Scale(Rgb{112, 130, 150}, 1 + 0.5 * texture(9, 120, 5));
    const double snow = Smoothstep(8.5, 10.5, elevation + 3.0 * texture(10, 60, 4));
    return Mix(far, Rgb{186, 192, 202}, snow);
}

// ---- the sky: blue overhead, pale at the horizon, clouds on a layer far above ----

Rgb SkyColour(const CqdVect3<double>& d, double elevation, double pixelAngle) {
    const double up = std::sin(elevation * kDegree);
    const Rgb sky = Mix(Rgb{186, 196, 208}, Rgb{68, 116, 178}, std::pow(Clamp01(elevation / 90), 0.45));
    // The cloud layer at height 1: where the ray meets it, and the size of a pixel there.
    const double reach = 1 / std::max(up, 1e-3);
    const double x = d.x * reach, z = d.z * reach, footprint = reach * pixelAngle / std::max(up, 1e-3);
    const double density = Fractal(11, 8, footprint * 1.5, x * 1.5, z * 1.5);
    const double cloud = Smoothstep(-0.04, 0.1, density) * Smoothstep(1.0, 9.0, elevation);
    // Lit tops and grey undersides, and thin streaks across the blue.
    const double shade = 0.5 + 0.8 * Fractal(12, 6, footprint * 4, x * 4, z * 4);
    const Rgb clouds = Mix(Rgb{144, 148, 160}, Rgb{202, 202, 204}, Clamp01(shade + 0.4 * density));
    const Rgb streaked = Scale(sky, 1 + 0.08 * Fractal(13, 5, footprint * 3, x * 3, z * 0.8));
    return Mix(streaked, clouds, cloud);
}

// ---- the ground: a paved square, a lawn, a road to the town, a path, fields ----

Rgb GroundColour(const CqdVect3<double>& d, double elevation, double pixelAngle) {
    const double down = std::sin(-elevation * kDegree);
    // Where the ray meets the ground, metres from the foot of the viewer, and a pixel's size there.
    const double reach = kEyeHeight / down;
    const double x = d.x * reach, z = d.z * reach, r = std::hypot(x, z);
    const double f = reach * pixelAngle / down;
    auto texture = [&](int64_t layer, double scale, int octaves) {
        return Fractal(layer, octaves, f * scale, x * scale, z * scale);
    };
    Rgb ground;
    // The road runs from the square towards the town, the path towards the hamlet.
    auto across = [&](double azimuthDegrees, double& along) {
        const double a = azimuthDegrees * kDegree;
        along = x * std::sin(a) + z * std::cos(a);
        return x * std::cos(a) - z * std::sin(a);
    };
    double roadAlong = 0, pathAlong = 0;
    const double road = across(-62, roadAlong), path = across(112, pathAlong);
    if (r < 5.5) {
        // Flagstones in mortar, laid in rows that each start at their own offset, every stone of its
        // own kind and shade: a grid of alike stones would match itself one stone along.
        static const Rgb kStones[] = {
            {154, 147, 136}, {126, 122, 116}, {170, 152, 128}, {142, 112, 94}, {108, 110, 116}};
        const double flag = 0.6;
        const int64_t row = int64_t(std::floor(z / flag));
        const double along = x + flag * Unit({19, row});
        const int64_t column = int64_t(std::floor(along / flag));
        const double shade = 0.8 + 0.35 * Unit({20, row, column});
        const Rgb stone = r > 3.6 && r < 4.0 ? Rgb{92, 88, 94} : kStones[Hash({18, row, column}) % std::size(kStones)];
        ground = Scale(stone, shade * (1 + 0.25 * texture(21, 6, 4)));
        const double mortar = std::max(GridCover(along, flag, 0.05, f), GridCover(z, flag, 0.05, f));
        ground = Mix(ground, Rgb{78, 76, 72}, mortar);
    } else if (r < 5.85) {
        ground = Scale(Rgb{178, 172, 162}, 1 + 0.15 * texture(22, 8, 3));
    } else if (roadAlong > 0 && std::fabs(road) < 3.0) {
        ground = Scale(Rgb{92, 92, 96}, 1 + 0.3 * texture(23, 3, 5));
        // A dashed middle line and the edge lines.
        const double dash = LineCover(Fraction(roadAlong / 6.0) - 0.25, 0.5, f / 6.0);
        const double lines = std::max(LineCover(road, 0.15, f) * dash, LineCover(std::fabs(road) - 2.8, 0.15, f));
        ground = Mix(ground, Rgb{184, 182, 172}, lines);
    } else if (pathAlong > 0 && std::fabs(path) < 1.2) {
        ground = Scale(Rgb{164, 146, 116}, 1 + 0.35 * texture(24, 5, 5));
    } else if (r < 22.0) {
        // A mottled lawn with shrubs and round flower beds, hedged round.
        ground = Scale(Rgb{96, 132, 66}, (1 + 0.5 * texture(28, 0.3, 3)) * (1 + 0.3 * texture(25, 1.5, 5)));
        const double shrubs = Smoothstep(0.18, 0.24, texture(26, 0.25, 3));
        ground = Mix(ground, Scale(Rgb{46, 74, 38}, 1 + 0.5 * texture(27, 4, 3)), shrubs);
        const double bed = 7.0;
        const int64_t i = int64_t(std::floor(x / bed)), j = int64_t(std::floor(z / bed));
        if (Unit({29, i, j}) < 0.45) {
            static const Rgb kFlowers[] = {{184, 52, 48}, {196, 170, 60}, {176, 96, 150}, {198, 196, 186}};
            const double centre = std::hypot(x - (i + 0.5) * bed, z - (j + 0.5) * bed);
            const Rgb flowers = Mix(Rgb{88, 64, 44}, kFlowers[Hash({29, i, j}) % std::size(kFlowers)],
                                    Smoothstep(-0.6, 0.0, texture(30, 4, 3)));
            ground = Mix(ground, flowers, LineCover(centre, 2 * (1.0 + Unit({32, i, j})), f));
        }
        ground = Mix(ground, Rgb{44, 70, 40}, LineCover(r - 21.4, 1.2, f));
    } else {
        // Fields on a turned grid, each sown with its own crop, hedges between them.
        const double t = 17 * kDegree;
        const double u = (x * std::cos(t) + z * std::sin(t)) / 45, v = (z * std::cos(t) - x * std::sin(t)) / 28;
        const int64_t i = int64_t(std::floor(u)), j = int64_t(std::floor(v));
        static const Rgb kCrops[] = {{104, 138, 70}, {182, 164, 96}, {124, 98, 72}, {78, 110, 58}, {150, 152, 84}};
        const uint64_t crop = Hash({30, i, j}) % std::size(kCrops);
        ground = Scale(kCrops[crop], 1 + 0.3 * texture(31, 0.2, 6));
        // Furrows in the ploughed fields.
        if (crop == 2) ground = Scale(ground, 1 - 0.25 * GridCover(u * 45, 1.5, 0.6, f));
        const double hedges = std::max(GridCover(u * 45, 45, 1.5, f), GridCover(v * 28, 28, 1.5, f));
        ground = Mix(ground, Rgb{50, 76, 44}, hedges);
    }
    // Haze over the distance.
    return Mix(ground, Rgb{176, 186, 198}, 1 - std::exp(-r / 700));
}

Rgb Colour(const CqdVect3<double>& direction, double pixelAngle) {
    const double length = direction.Norm();
    const CqdVect3<double> d = direction.Scale(1 / length);
    const double azimuth = std::atan2(d.x, d.z), elevation = std::asin(std::clamp(-d.y, -1.0, 1.0)) / kDegree;
    Rgb colour;
    if (elevation < kFootElevation)
        colour = GroundColour(d, elevation, pixelAngle);
    else if (!BuildingColour(azimuth / kDegree, elevation, pixelAngle / kDegree, colour)) {
        const double a = azimuth;
        if (elevation <= kHighestLand && elevation <= std::max({TreeTop(a), NearRidge(a), FarRidge(a)}))
            colour = LandColour(d, a, elevation, pixelAngle);
        else
            colour = SkyColour(d, elevation, pixelAngle);
    }
    return colour;
}

}  // namespace shotset_place

void PlaceColour(const CqdVect3<double>& direction, double rgb[3], double pixelAngle) {
    const shotset_place::Rgb colour = shotset_place::Colour(direction, pixelAngle);
    // The rare peaks of the textures are cut, so that the largest exposure gain does not clip.
    for (int c = 0; c < 3; ++c) rgb[c] = std::clamp(colour[c], 0.0, 205.0);
}
