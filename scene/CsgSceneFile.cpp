/*
 * Turns materials and scene-object trees into project-file elements and back. Reading builds one
 * entity per element and registers it with the database, a parent before its children; the first
 * element that fails ends the read. Writing walks the database three times: to load the pictures,
 * to write the materials with their pictures, and to write the trees from their roots. The order
 * matters, because the picture pass collects the file names that the material pass may overwrite,
 * and the material pass finds the default material id that the meshes need.
 */
#include "scene/CsgSceneFile.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "core/CqdCollection.h"
#include "core/CqdPath.h"
#include "project/CqdDatabase.h"
#include "project/CqdElementId.h"
#include "project/CqdShot.h"
#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlPreferences.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/CqdmlTransform.h"
#include "scene/CsgGroup.h"
#include "scene/CsgMaterial.h"
#include "scene/CsgMesh.h"
#include "scene/CsgTexture.h"

namespace {

// Files hold angles in degrees while CsgTransform works in radians; these two factors are the only
// conversion, one for each direction.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

using Vect = CqdVect3<double>;

// A file id moved by the serial counter its registry had when the load began.
std::int32_t FileId(std::int64_t value, std::int32_t offset, std::int32_t type) {
    // The sum is taken in 64 bits, so an id that fills 32 bits cannot overflow before the mask
    // cuts it down to the serial bits. Id 5 with offset 100 asks for serial 105.
    return MakeElementId(type, static_cast<std::int32_t>((value + offset) & kElementSerialMask));
}

// Files carry the serial without the type; FileId puts the type back, since each place that reads
// an id knows what kind of element it names.
std::uint32_t FileIdOf(std::int32_t elementId) { return static_cast<std::uint32_t>(ElementSerialOf(elementId)); }

// False means the component is absent, not malformed, and out is then left as it was. Whether the
// numbers are usable is checked by the caller, after the factor has been applied.
template <class Triple>
bool ReadTriple(const Triple* triple, double factor, Vect& out) {
    if (!triple) return false;
    out = Vect{triple->GetX() * factor, triple->GetY() * factor, triple->GetZ() * factor};
    return true;
}

template <class Triple>
void WriteTriple(Triple* triple, const Vect& v, double factor) {
    triple->SetX(v[0] * factor);
    triple->SetY(v[1] * factor);
    triple->SetZ(v[2] * factor);
}

// Rejects NaN as well as both infinities.
bool SceneFileIsFinite(const Vect& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Sets the components in an order where each setter's own adjustments are overwritten by the
// stored values that follow, so the transform ends exactly as written. A component that is not a
// finite number fails the whole object: it would poison every matrix below it.
bool ReadTransform(const CqdmlTransform& element, CsgTransform& transform) {
    // One buffer serves all the components: the ReadTriple call is an argument of take, so it has
    // filled v before the body of take looks at it.
    Vect v;
    bool finite = true;
    // An absent component leaves the transform's own value alone. A non-finite one is not set and
    // clears finite for good, so later components are still applied but the result stays false.
    auto take = [&](bool present, auto set) {
        if (!present) return;
        if (!SceneFileIsFinite(v)) {
            finite = false;
            return;
        }
        set(v);
    };
    take(ReadTriple(element.GetScalingPivot(), 1.0, v), [&](const Vect& x) { transform.SetScalingPivot(x); });
    take(ReadTriple(element.GetScalingCompensation(), 1.0, v),
         [&](const Vect& x) { transform.SetScalingCompensation(x); });
    take(ReadTriple(element.GetScaling(), 1.0, v), [&](const Vect& x) { transform.SetScaling(x); });
    // The axis is stored as angles too, so it is converted like the rotation: 90 in the file
    // becomes about 1.5708.
    take(ReadTriple(element.GetRotationAxis(), kRadiansPerDegree, v),
         [&](const Vect& x) { transform.SetRotationAxis(x); });
    take(ReadTriple(element.GetRotationPivot(), 1.0, v), [&](const Vect& x) { transform.SetRotationPivot(x); });
    take(ReadTriple(element.GetRotationCompensation(), 1.0, v),
         [&](const Vect& x) { transform.SetRotationCompensation(x); });
    take(ReadTriple(element.GetRotation(), kRadiansPerDegree, v), [&](const Vect& x) { transform.SetRotation(x); });
    take(ReadTriple(element.GetTranslation(), 1.0, v), [&](const Vect& x) { transform.SetTranslation(x); });
    return finite;
}

// Writes all eight components, even those at their defaults, so that reading them back depends on
// no default. ReadTransform fetches each by its own getter, so its setter order does not have to
// be matched here.
void WriteTransform(const CsgTransform& transform, CqdmlTransform& element) {
    WriteTriple(element.NewTranslation(), transform.GetTranslation(), 1.0);
    WriteTriple(element.NewRotation(), transform.GetRotation(), kDegreesPerRadian);
    WriteTriple(element.NewScaling(), transform.GetScaling(), 1.0);
    WriteTriple(element.NewScalingPivot(), transform.GetScalingPivot(), 1.0);
    WriteTriple(element.NewScalingCompensation(), transform.GetScalingCompensation(), 1.0);
    WriteTriple(element.NewRotationPivot(), transform.GetRotationPivot(), 1.0);
    WriteTriple(element.NewRotationCompensation(), transform.GetRotationCompensation(), 1.0);
    WriteTriple(element.NewRotationAxis(), transform.GetRotationAxis(), kDegreesPerRadian);
}

// Handles the child only if it is an Element; false lets the chain in ReadProperties try the next
// value type, and true stops it.
template <class Value, class Element>
bool ReadValue(const CxmlElement* child, CqdEntity& entity) {
    const auto* element = dynamic_cast<const Element*>(child);
    if (!element) return false;
    auto property = std::make_unique<CqdValueProperty<Value>>(CqdString(element->GetName()));
    // The document holds strings as std::string, so they need a conversion that the other value
    // types do without.
    if constexpr (std::is_same_v<Value, CqdString>)
        property->SetValue(CqdString(element->GetValue()));
    else
        property->SetValue(element->GetValue());
    entity.AddProperty(std::move(property), true);
    return true;
}

// Goes through the children in document order. A child that is none of the four value elements
// falls through the whole chain and is ignored here. A new value type needs a link in this chain
// and one in WriteProperties.
void ReadProperties(const CqdmlSceneObject& element, CqdEntity& entity) {
    for (std::size_t i = 0; i < element.GetChildCount(); ++i) {
        const CxmlElement* child = element.GetChild(i);
        ReadValue<bool, CqdmlBooleanValue>(child, entity) ||
            ReadValue<std::int32_t, CqdmlIntegerValue>(child, entity) ||
            ReadValue<double, CqdmlRealValue>(child, entity) || ReadValue<CqdString, CqdmlStringValue>(child, entity);
    }
}

// Counterpart of ReadValue, with the same rule for the result: false means the property holds
// another type and nothing was added to element.
template <class Value, class Element>
bool WriteValue(const CqdProperty& property, CqdmlSceneObject& element) {
    const auto* value = dynamic_cast<const CqdValueProperty<Value>*>(&property);
    if (!value) return false;
    auto* child = static_cast<Element*>(element.AddChild(std::make_unique<Element>()));
    child->SetName(std::string(property.GetName().GetMultiByte()));
    if constexpr (std::is_same_v<Value, CqdString>)
        child->SetValue(std::string(value->GetValue().GetMultiByte()));
    else
        child->SetValue(value->GetValue());
    return true;
}

// Writes only the entity's own properties that are marked as saved. One whose type matches none of
// the four links adds no child, and the save goes on.
void WriteProperties(const CqdEntity& entity, CqdmlSceneObject& element) {
    for (int i = 0; i < entity.GetOwnPropertyCount(); ++i) {
        const CqdProperty* property = entity.GetOwnProperty(i);
        if (!property || !property->IsSaved()) continue;
        WriteValue<bool, CqdmlBooleanValue>(*property, element) ||
            WriteValue<std::int32_t, CqdmlIntegerValue>(*property, element) ||
            WriteValue<double, CqdmlRealValue>(*property, element) ||
            WriteValue<CqdString, CqdmlStringValue>(*property, element);
    }
}

// Writes the node and then its children, depth first. A child that is not a CsgGroup is left out,
// and a mesh that cannot be written makes every level above return false, which ends the save. The
// written flag is not looked at here; Write tests it on the roots alone.
bool WriteSceneObject(CsgGroup& group, CqdmlSceneObject& element, std::int32_t defaultMaterialId) {
    element.SetName(std::string(group.GetName().GetMultiByte()));
    WriteProperties(group, element);
    WriteTransform(group.GetTransform(), *element.NewTransform());
    if (auto* mesh = dynamic_cast<CsgMesh*>(&group))
        if (!mesh->WriteToDocument(element.NewMesh(), defaultMaterialId)) return false;
    for (int i = 0; i < group.GetChildCount(); ++i) {
        auto* child = dynamic_cast<CsgGroup*>(group.GetChild(i));
        if (child && !WriteSceneObject(*child, *element.NewSceneObject(), defaultMaterialId)) return false;
    }
    return true;
}

void WriteColor(CqdmlColor& element, const CqdColor& colour) {
    element.SetRed(colour.r);
    element.SetGreen(colour.g);
    element.SetBlue(colour.b);
}

// The texture's picture goes beside the project under a name made from the material's; when
// the picture cannot be had (its file is gone, or it is not an RGB picture) the texture keeps
// its file, so the project still names what it named before. A file already in the folder is
// never replaced unless it is one of the project's own pictures (ownPictures, full paths): a
// user's "Wood.png", or another project's, keeps its bytes.
bool WriteTextureMap(const CsgTexturableColorMaterial& material, const CqdString& projectPath,
                     std::set<std::string>& takenNames, const std::set<std::string>& ownPictures,
                     CqdmlTextureMap& element) {
    auto* texture = dynamic_cast<CsgFileTexture*>(material.GetTexturableColor().GetTexture());
    // A texture that is not backed by a file has no form here, and this false makes Write fail.
    if (!texture) return false;
    const CqdString folder = CqdGetDirectory(projectPath);
    // True when the candidate's picture would land on something that is not the project's.
    // symlink_status examines the name itself without following it, so a link whose target is gone
    // still counts as occupied.
    const auto occupied = [&](const std::string& candidate) {
        const std::string path = std::string((folder + CqdString(candidate)).GetMultiByte()) + ".png";
        if (ownPictures.count(path)) return false;
        std::error_code error;
        const auto type = std::filesystem::symlink_status(path, error).type();
        return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
    };
    // takenNames is shared by all materials of one save, so two materials called "Wood" get "Wood"
    // and "Wood (2)" rather than writing over each other.
    const CqdString base =
        folder + CqdString(CsgFileTexture::TextureFileBase(material.GetName(), takenNames, occupied));
    // Starts as the name the texture has now and is replaced only by a successful SaveImageAs, so
    // a texture without a picture writes its old file name below.
    CqdString saved = texture->GetFileName();
    // A picture that cannot be written fails the save rather than leave the project naming a
    // file that was never made.
    if (texture->GetImage() && !texture->SaveImageAs(base, saved)) return false;
    // Stored relative to the project file; ReadMaterial makes it absolute again from the root path
    // of the load.
    element.SetImage(std::string(CqdMakeRelativePath(saved, projectPath).GetMultiByte()));
    // The shot ids also mark the kind of texture: ReadMaterial makes an extracted texture only
    // when at least one is present.
    if (auto* extracted = dynamic_cast<CsgFileTextureExtracted*>(texture)) {
        CqdCollection<std::int32_t> ids;
        extracted->GetSourceShotIds(ids);
        for (const std::int32_t id : ids) element.AddShotId(static_cast<std::int32_t>(FileIdOf(id)));
    }
    return true;
}

}  // namespace

// Builds the material completely and registers it last, so a bad alpha or an unknown shot returns
// before the database has changed. The material gets a plain pointer to its texture, while
// ownership goes to the caller through textures, so the caller must keep that list alive as long
// as the material uses it.
bool CsgSceneFileForm::ReadMaterial(CqdDatabase& database, const CqdmlMaterial& element, const ReadContext& context,
                                    std::vector<std::unique_ptr<CqdEntity>>& textures) const {
    auto material = std::make_unique<CsgTexturableColorMaterial>();
    material->SetName(CqdString(element.GetName()));
    const double alpha = element.GetAlpha();
    if (!std::isfinite(alpha)) return false;
    // The file holds opacity and the material transparency: alpha 0.25 becomes transparency 0.75.
    // Write applies the same subtraction the other way.
    material->SetTransparency(1.0 - alpha);
    if (const CqdmlColor* colour = element.GetColor())
        material->SetColor(CqdColor(colour->GetRed(), colour->GetGreen(), colour->GetBlue()));

    std::unique_ptr<CsgFileTexture> texture;
    if (const CqdmlTextureMap* map = element.GetTextureMap()) {
        if (map->GetShotIdCount() > 0) {
            auto extracted = std::make_unique<CsgFileTextureExtracted>();
            CqdCollection<CqdShot*> shots;
            for (std::size_t i = 0; i < map->GetShotIdCount(); ++i) {
                // Shots must already be in the database when materials are read, because their ids
                // are resolved here, with the shots' own offset rather than the entities'.
                CqdShot* shot = database.FindShot(FileId(map->GetShotId(i), context.shotOffset, kShotElement));
                if (!shot) return false;
                shots.Append(shot);
            }
            extracted->SetSourceShots(shots);
            texture = std::move(extracted);
        } else {
            texture = std::make_unique<CsgFileTexture>();
        }
        texture->SetFileName(CqdMakeAbsolutePath(CqdString(map->GetImage()), context.rootPath));
        material->SetTexture(texture.get());
    }

    // Declared after texture and therefore destroyed before it: when registration fails, the
    // material goes first and never outlives the texture it points to. Id 0 counts as no id, and
    // the database then picks one itself.
    std::unique_ptr<CqdEntity> entity = std::move(material);
    const bool registered =
        element.GetId() != 0
            ? database.AddEntityWithId(entity, FileId(element.GetId(), context.entityOffset, kEntityElement))
            : database.AddEntity(entity) != -1;
    // A taken id fails the load rather than leave a material the meshes cannot name.
    if (!registered) return false;
    if (texture) textures.push_back(std::move(texture));
    return true;
}

// Reads one node and then, by recursion, the nodes below it. False from any depth ends the whole
// read; error is filled only when a mesh was refused with a reason, so a caller can get false with
// error unchanged.
bool CsgSceneFileForm::ReadSceneObject(CqdDatabase& database, const CqdmlSceneObject& element, CqdEntity* parent,
                                       std::int32_t entityOffset, std::string& error) const {
    std::unique_ptr<CqdEntity> entity;
    std::string meshError;
    if (const CqdmlMesh* mesh = element.GetMesh())
        entity = database.CreateMesh(*mesh, entityOffset, &meshError);
    else
        entity = std::make_unique<CsgGroup>();
    if (!entity) {
        // The node named is the one holding the mesh, however deep in its tree.
        if (!meshError.empty()) error = "SOBJ \"" + element.GetName() + "\": " + meshError;
        return false;
    }
    entity->SetName(CqdString(element.GetName()));
    ReadProperties(element, *entity);
    // Only a CsgTransformed takes a transform and a parent; another kind of entity is registered
    // without either.
    auto* node = dynamic_cast<CsgTransformed*>(entity.get());
    if (node) {
        if (const CqdmlTransform* transform = element.GetTransform())
            if (!ReadTransform(*transform, node->GetTransform())) return false;
        // The cast gives null for a top-level object, whose parent is null, and also for a parent
        // that is not a CsgGroup; the node then becomes a root.
        node->SetParent(dynamic_cast<CsgGroup*>(parent));
    }
    // Kept because AddEntity takes the node out of entity on success, and the children still need
    // it as their parent.
    CqdEntity* registered = entity.get();
    // A node the database cannot take leaves its parent as it is destroyed here.
    if (database.AddEntity(entity) == -1) return false;
    for (std::size_t i = 0; i < element.GetSceneObjectCount(); ++i)
        if (!ReadSceneObject(database, *element.GetSceneObject(i), registered, entityOffset, error)) return false;
    return true;
}

// The material pass must come before the trees: it sets defaultMaterialId, which every mesh is
// given as it is written. The id stays 0 when no default material is marked as written.
bool CsgSceneFileForm::Write(CqdDatabase& database, CqdmlProject& root) const {
    const CqdString projectPath(root.GetPath());
    std::set<std::string> takenNames;
    std::int32_t defaultMaterialId = 0;
    // Every picture is read before any is written: one material's picture may be the very file
    // another material's picture is about to be written to. The files the textures name are the
    // project's own pictures, which a save may write again (a texture saved in this session names
    // its picture without the extension).
    std::set<std::string> ownPictures;
    for (CqdMapIterator<CqdEntity*> it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
        auto* material = dynamic_cast<CsgTexturableColorMaterial*>(it.GetValue());
        if (!material || !material->TestFlag(kEntityIsWritten)) continue;
        if (auto* texture = dynamic_cast<CsgFileTexture*>(material->GetTexturableColor().GetTexture())) {
            // Called for its effect alone: the texture now holds its picture in memory, so
            // overwriting the file later cannot change what is saved.
            texture->GetImage();
            // Both forms are needed: a texture read from a file names "Wood.png", while one
            // already saved in this session names "Wood" and has its bytes in "Wood.png".
            const std::string file = texture->GetFileName().GetMultiByte();
            ownPictures.insert({file, file + ".png"});
        }
    }
    for (CqdMapIterator<CqdEntity*> it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
        CqdEntity* entity = it.GetValue();
        if (!entity->TestFlag(kEntityIsWritten)) continue;
        if (auto* material = dynamic_cast<CsgTexturableColorMaterial*>(entity)) {
            CqdmlMaterial* element = root.NewMaterial();
            element->SetId(FileIdOf(material->GetElementId()));
            element->SetName(std::string(material->GetName().GetMultiByte()));
            element->SetAlpha(1.0 - material->GetTransparency());
            const CqdTexturableColor& colour = material->GetTexturableColor();
            // The element gets either a colour or a texture map; the plain colour of a textured
            // material is not written.
            if (!colour.HasTexture())
                WriteColor(*element->NewColor(), colour.GetColor());
            else if (!WriteTextureMap(*material, projectPath, takenNames, ownPictures, *element->NewTextureMap()))
                return false;
        } else if (auto* standIn = dynamic_cast<CsgDefaultMaterial*>(entity)) {
            // The default material is written as an ordinary mid-grey one, so reading the file
            // gives a CsgTexturableColorMaterial in its place.
            CqdmlMaterial* element = root.NewMaterial();
            element->SetId(FileIdOf(standIn->GetElementId()));
            element->SetName(std::string(standIn->GetName().GetMultiByte()));
            WriteColor(*element->NewColor(), CqdColor(128, 128, 128));
            defaultMaterialId = standIn->GetMaterialId();
        }
    }
    // Only roots start a tree. Groups further down are reached through their parents, and would be
    // written twice if they were taken here as well.
    for (CqdMapIterator<CqdEntity*> it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
        CqdEntity* entity = it.GetValue();
        if (!entity->TestFlag(kEntityIsWritten)) continue;
        auto* group = dynamic_cast<CsgGroup*>(entity);
        if (!group || !group->IsRoot()) continue;
        if (!WriteSceneObject(*group, *root.NewSceneObject(), defaultMaterialId)) return false;
    }
    return true;
}
