// The working model of one stitch while the stitching engine computes on it: per shot id the
// image size, mask mode, stitch index, equalisation table, coefficient, level count and camera,
// plus the shot-to-shot link flags. The mosaic kernel fills one from a stitch before each
// computation, the computation and the renderers read and change only the model, and the kernel
// copies the results back. The cameras are the shots' own (not owned); the equalisation tables
// are the model's copies (owned).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "core/CqdVect2.h"
#include "image/CqdEqualizationFunction.h"

class CqdCamera;

class CqdMosaic {
public:
    CqdMosaic();
    virtual ~CqdMosaic();
    CqdMosaic(const CqdMosaic&) = delete;
    CqdMosaic& operator=(const CqdMosaic&) = delete;

    // Writes the id's entries (replacing an earlier add of the same id); takes over `function`
    // when it is not null.
    void AddShot(double width, double height, int32_t id, int32_t maskMode, int32_t stitchIndex,
                 std::unique_ptr<CqdEqualizationFunction> function, float coefficient, int32_t levelCount,
                 CqdCamera* camera);
    bool RemoveShot(int32_t id);
    bool HasShot(int32_t id) const { return m_sizes.count(id) != 0; }
    int32_t GetShotCount() const { return int32_t(m_stitchIndices.size()); }

    // An id that is not in the model gives (0, 0), 0 or null.
    CqdVect2<double> GetShotSize(int32_t id) const;
    int32_t GetShotWidth(int32_t id) const { return int32_t(GetShotSize(id).x); }
    int32_t GetShotHeight(int32_t id) const { return int32_t(GetShotSize(id).y); }
    int32_t GetShotMaskMode(int32_t id) const;
    int32_t GetShotLevelCount(int32_t id) const;
    double GetShotCoefficient(int32_t id) const;
    void SetShotCoefficient(int32_t id, float value) { m_coefficients[id] = value; }
    int32_t GetShotStitchIndex(int32_t id) const;
    void SetShotStitchIndex(int32_t id, int32_t index) { m_stitchIndices[id] = index; }
    bool IsShotIndexed(int32_t id) const { return GetShotStitchIndex(id) > 0; }
    void ReplaceStitchIndex(int32_t from, int32_t to);
    // Every index in use (0 included) into `indices`; the next free index, at least 1.
    int32_t CollectStitchIndices(std::set<int32_t>& indices) const;
    int32_t CountIndexedShots() const;

    CqdEqualizationFunction* GetEqualizationFunction(int32_t id) const;
    void SetEqualizationFunction(int32_t id, const CqdEqualizationFunction& table);
    void DeleteEqualizationFunction(int32_t id);

    // Creates a null entry for an unknown id; FindShotCamera does not.
    CqdCamera* GetShotCamera(int32_t id) { return m_cameras[id]; }
    CqdCamera* FindShotCamera(int32_t id) const;

    void LinkShots(int32_t a, int32_t b);
    void UnlinkShots(int32_t a, int32_t b);
    bool AreShotsLinked(int32_t a, int32_t b) const;
    bool IsShotLinked(int32_t a) const;
    // Every flag set, true or false, by shot id and then linked shot id.
    const std::map<int32_t, std::map<int32_t, bool>>& GetLinks() const { return m_links; }

private:
    friend class CqdMosaicIterator;

    std::map<int32_t, CqdVect2<double>> m_sizes;  // the map of record
    std::map<int32_t, int32_t> m_maskModes;
    std::map<int32_t, int32_t> m_stitchIndices;
    std::map<int32_t, std::unique_ptr<CqdEqualizationFunction>> m_functions;
    std::map<int32_t, float> m_coefficients;
    std::map<int32_t, int32_t> m_levelCounts;
    std::map<int32_t, CqdCamera*> m_cameras;
    std::map<int32_t, std::map<int32_t, bool>> m_links;
};

// Walks the shot ids of a mosaic in ascending order; the mosaic must not change meanwhile.
class CqdMosaicIterator {
public:
    explicit CqdMosaicIterator(const CqdMosaic& mosaic) : m_sizes(&mosaic.m_sizes), m_it(m_sizes->begin()) {}
    virtual ~CqdMosaicIterator() = default;

    void First() { m_it = m_sizes->begin(); }
    void Next() { ++m_it; }
    bool IsDone() const { return m_it == m_sizes->end(); }
    int32_t GetShotId() const { return m_it->first; }
    int32_t GetCount() const { return int32_t(m_sizes->size()); }
    bool Seek(int32_t id) {
        m_it = m_sizes->find(id);
        return m_it != m_sizes->end();
    }

private:
    const std::map<int32_t, CqdVect2<double>>* m_sizes;
    std::map<int32_t, CqdVect2<double>>::const_iterator m_it;
};
