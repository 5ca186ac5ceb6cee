// Binding bookkeeping, bounds and the adjacency tables derived from a geometry.

#include <vector>

#include "core/Log.h"
#include "resources/nGeometry.h"

namespace {

Bv::Log& Out()
{
	return *Bv::Log::GetCurrent();
}

nVector Transform(const nMatrix4* m, const nVector& p)
{
	if (!m)
		return nVector(p.x, p.y, p.z, 1.0f);
	const float* a = m->m;
	return nVector(a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3], a[4] * p.x + a[5] * p.y + a[6] * p.z + a[7],
	               a[8] * p.x + a[9] * p.y + a[10] * p.z + a[11], 1.0f);
}

void Extend(nMinMax& box, const nVector& p)
{
	box.min.x = p.x < box.min.x ? p.x : box.min.x;
	box.min.y = p.y < box.min.y ? p.y : box.min.y;
	box.min.z = p.z < box.min.z ? p.z : box.min.z;
	box.max.x = p.x > box.max.x ? p.x : box.max.x;
	box.max.y = p.y > box.max.y ? p.y : box.max.y;
	box.max.z = p.z > box.max.z ? p.z : box.max.z;
}

// First corner of polygon whose binding is vertex; count when none.
uint32_t FirstCornerOf(const nPolygon& polygon, uint32_t vertex)
{
	for (uint32_t j = 0; j < polygon.count; ++j)
		if (polygon.bindings[j] == vertex)
			return j;
	return polygon.count;
}

float DistanceSquared(const nVector& a, const nVector& b)
{
	return (a - b).LengthSquared();
}

float DistanceSquared(const nColor& a, const nColor& b)
{
	const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
	return r * r + g * g + bl * bl;
}

float DistanceSquared(const tVector2<float>& a, const tVector2<float>& b)
{
	const float u = a.u - b.u, v = a.v - b.v;
	return u * u + v * v;
}

constexpr float kHomogeneityTolerance = 1.0000001e-5f;

} // namespace

bool ComputeVertexMinMax(const nMatrix4* matrix, const nArray<nVector>& vertices, nMinMax& out)
{
	if (!vertices.GetCount())
		return false;
	const nVector first = Transform(matrix, vertices[0]);
	nMinMax box(first, first);
	for (uint32_t i = 1; i < vertices.GetCount(); ++i)
		Extend(box, Transform(matrix, vertices[i]));
	out = box;
	return true;
}

uint32_t nGeometry::GetTotalBindingCount() const
{
	uint32_t total = 0;
	for (const nPolygon& p : polygons)
		total += p.count;
	return total;
}

bool nGeometry::SetupPolygonBindings()
{
	if (!bindings.Resize(GetTotalBindingCount()))
		return false;
	uint32_t offset = 0;
	for (nPolygon& p : polygons)
	{
		p.bindings = bindings.GetData() + offset;
		offset += p.count;
	}
	return true;
}

void nGeometry::ComputePolygonBindingOffsets(nArray<uint32_t>& offsets) const
{
	if (!offsets.Resize(polygons.GetCount()))
		return;
	uint32_t offset = 0;
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		offsets[i] = offset;
		offset += polygons[i].count;
	}
}

nMinMax nGeometry::ComputeMinMax(const nMatrix4* matrix) const
{
	nMinMax box(nVector(0.0f, 0.0f, 0.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f));
	ComputeVertexMinMax(matrix, vertices, box);
	return box;
}

bool nGeometry::ComputeBoneMinMax(nArray<nMinMax>& out) const
{
	if (!skinWeights.GetCount() || !boneBinds.GetCount())
		return false;
	if (!out.Resize(boneBinds.GetCount()))
	{
		Out() << "[!] Failed to allocate bon minmax array.\n";
		return false;
	}
	std::vector<uint8_t> seen(out.GetCount(), 0);
	const uint32_t n = skinWeights.GetCount() < vertices.GetCount() ? skinWeights.GetCount() : vertices.GetCount();
	for (uint32_t v = 0; v < n; ++v)
	{
		const nSkinWeight& w = skinWeights[v];
		for (int k = 0; k < 4; ++k)
		{
			const uint32_t bone = w.bones[k];
			if (!(w.weights[k] > 0.0f) || bone >= out.GetCount())
				continue;
			const nVector& p = vertices[v];
			if (!seen[bone])
			{
				seen[bone] = 1;
				out[bone] = nMinMax(nVector(p.x, p.y, p.z, 1.0f), nVector(p.x, p.y, p.z, 1.0f));
			}
			else
				Extend(out[bone], p);
		}
	}
	return true;
}

void nGeometry::ComputeVertexPolygonTable(nArray<nVertexPolygonList>& out) const
{
	const uint32_t vertexCount = vertices.GetCount();
	if (!polygons.GetCount() || !vertexCount)
		return;
	if (!out.Resize(vertexCount))
		return;
	std::vector<uint32_t> uses(vertexCount, 0);
	for (const nPolygon& p : polygons)
		for (uint32_t j = 0; j < p.count; ++j)
			if (p.bindings[j] < vertexCount)
				++uses[p.bindings[j]];
	for (uint32_t v = 0; v < vertexCount; ++v)
	{
		out[v].polygons.Resize(uses[v]);
		out[v].count = 0;
	}
	// The use count is 16 bits wide; the array keeps the true length.
	std::vector<uint32_t> filled(vertexCount, 0);
	for (uint32_t i = 0; i < polygons.GetCount(); ++i)
	{
		const nPolygon& p = polygons[i];
		for (uint32_t j = 0; j < p.count; ++j)
		{
			const uint32_t v = p.bindings[j];
			if (v < vertexCount && filled[v] < out[v].polygons.GetCount())
				out[v].polygons[filled[v]++] = i;
		}
	}
	for (uint32_t v = 0; v < vertexCount; ++v)
		out[v].count = uint16_t(filled[v]);
}

void nGeometry::ComputeVertexToVertexTable(nArray<nArray<nVertexPair>>& out,
                                           const nArray<nVertexPolygonList>* table) const
{
	if (!polygons.GetCount() || !vertices.GetCount())
		return;
	if (!out.Resize(vertices.GetCount()))
	{
		Out() << "[!] Could not allocate memory.\n";
		return;
	}
	nArray<nVertexPolygonList> own;
	if (!table)
	{
		ComputeVertexPolygonTable(own);
		table = &own;
	}
	if (table->GetCount() != vertices.GetCount())
		return;
	// A growable list per vertex: a fan of any size keeps every neighbour.
	std::vector<nVertexPair> pairs;
	for (uint32_t v = 0; v < vertices.GetCount(); ++v)
	{
		pairs.clear();
		const nArray<uint32_t>& list = (*table)[v].polygons;
		// Pairs name their polygon, so only those of the current polygon can
		// repeat (a polygon's entries follow each other in the list); looking
		// further back would make a large fan quadratic.
		size_t polygonStart = 0;
		for (uint32_t e = 0; e < list.GetCount(); ++e)
		{
			const uint32_t pi = list[e];
			if (e == 0 || list[e - 1] != pi)
				polygonStart = pairs.size();
			const nPolygon& p = polygons[pi];
			const uint32_t c = FirstCornerOf(p, v);
			if (c >= p.count)
				continue;
			const uint32_t neighbours[2] = {(c + p.count - 1) % p.count, (c + 1) % p.count};
			for (uint32_t corner : neighbours)
			{
				bool known = false;
				for (size_t q = polygonStart; q < pairs.size() && !known; ++q)
					known = pairs[q].polygon == pi && pairs[q].corner == corner;
				if (!known)
					pairs.push_back(nVertexPair{pi, corner});
			}
		}
		if (!out[v].Resize(uint32_t(pairs.size())))
		{
			Out() << "[!] Could not allocate memory.\n";
			return;
		}
		for (uint32_t i = 0; i < pairs.size(); ++i)
			out[v][i] = pairs[i];
	}
}

void nGeometry::ComputeHomogeneousVertexTable(nArray<uint8_t>& out, const nArray<uint32_t>& offsets,
                                              const nArray<nVertexPolygonList>& table, int32_t key) const
{
	const uint32_t vertexCount = vertices.GetCount();
	if (!out.Resize(vertexCount))
	{
		Out() << "[!] Could not allocate homogeneous vertex table.\n";
		return;
	}
	for (uint8_t& e : out)
		e = 1;
	if (table.GetCount() != vertexCount || offsets.GetCount() != polygons.GetCount())
		return;
	const uint32_t bindingCount = GetTotalBindingCount();
	const bool hasNormals = vertexNormals.GetCount() == bindingCount && bindingCount;
	const bool hasColors = colors.GetCount() == bindingCount && bindingCount;
	bool hasUV[nUVMapCount];
	for (uint32_t c = 0; c < nUVMapCount; ++c)
		hasUV[c] = uvs[c].GetCount() == bindingCount && bindingCount;

	const bool compared = hasNormals || hasColors || hasUV[0] || hasUV[1] || hasUV[2];
	// True when test holds for the squared distance of any compared
	// attribute of bindings a and b.
	auto Apart = [&](uint32_t a, uint32_t b, auto test) {
		if (hasNormals && test(DistanceSquared(vertexNormals[a], vertexNormals[b])))
			return true;
		if (hasColors && test(DistanceSquared(colors[a], colors[b])))
			return true;
		for (uint32_t ch = 0; ch < nUVMapCount; ++ch)
			if (hasUV[ch] && test(DistanceSquared(uvs[ch][a], uvs[ch][b])))
				return true;
		return false;
	};
	std::vector<uint32_t> anchors;
	for (uint32_t v = 0; v < vertexCount; ++v)
	{
		const nArray<uint32_t>& list = table[v].polygons;
		const uint32_t n = list.GetCount();
		if (n < 2)
			continue;
		// The attribute comparison is symmetric, so each unordered pair of
		// distinct polygons is enough; it gives the same answer as all
		// ordered pairs.
		bool same = true;
		const nPolygon& first = polygons[list[0]];
		for (uint32_t i = 1; i < n && same; ++i)
			if (polygons[list[i]].material != first.material)
				same = false;
		if (!same)
		{
			out[v] = 0;
			continue;
		}
		if (key != -1 && int32_t(first.material) != key)
			continue;
		if (!compared)
			continue;
		anchors.resize(n);
		for (uint32_t i = 0; i < n; ++i)
			anchors[i] = offsets[list[i]] + FirstCornerOf(polygons[list[i]], v);
		// A big fan around one vertex makes the pairs quadratic; when every
		// use carries exactly the first one's attributes no pair can differ.
		bool identical = true;
		for (uint32_t i = 1; i < n && identical; ++i)
			identical = !Apart(anchors[0], anchors[i], [](float d) { return d != 0.0f; });
		for (uint32_t i = 0; i < n && same && !identical; ++i)
			for (uint32_t k = i + 1; k < n && same; ++k)
				if (list[k] != list[i] && Apart(anchors[i], anchors[k], [](float d) { return d > kHomogeneityTolerance; }))
					same = false;
		if (!same)
			out[v] = 0;
	}
}

uint32_t nGeometry::MergeMaterials()
{
	const uint32_t count = materialSlots.GetCount();
	if (count < 2)
		return 0;
	Out() << "[H] Merging materials in geometry '" << name << "'...\n";
	std::vector<uint8_t> merged(count, 0);
	std::vector<uint32_t> target(count, 0);
	for (uint32_t a = 0; a < count; ++a)
	{
		if (merged[a])
			continue;
		target[a] = a;
		for (uint32_t k = a + 1; k < count; ++k)
			if (!merged[k] && materialSlots[k].path == materialSlots[a].path)
			{
				merged[k] = 1;
				target[k] = a;
			}
	}
	std::vector<uint32_t> newIndex(count, 0);
	uint32_t kept = 0;
	for (uint32_t a = 0; a < count; ++a)
		if (!merged[a])
			newIndex[a] = kept++;
	const uint32_t removed = count - kept;
	if (removed)
	{
		nArray<nMaterialSlot> slots;
		if (!slots.Resize(kept))
			return 0;
		for (uint32_t a = 0; a < count; ++a)
			if (!merged[a])
			{
				slots[newIndex[a]].path = materialSlots[a].path;
				slots[newIndex[a]].useCache = materialSlots[a].useCache;
			}
		materialSlots.TakeFrom(slots);
		for (nPolygon& p : polygons)
			if (p.material < count)
				p.material = uint16_t(newIndex[target[p.material]]);
	}
	Out() << "Done, merged " << removed << " material slot(s).\n";
	return removed;
}
