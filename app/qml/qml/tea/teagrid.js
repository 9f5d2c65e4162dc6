.pragma library
// Room plan arithmetic: zoom levels, metres to pixels, snapping a dropped
// unit to the centre of its metre cell, and checked room/coordinate input.

var scales = [5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 21, 23, 25, 28, 31,
              34, 37, 41, 45, 50, 55, 61, 67, 74, 81, 89, 100]
var defaultLevel = 5

// The unfitted plan is the room at the finest zoom (100 px a metre) with
// this much room around it, half on each side.
var planPadding = 720
function planSide(metres) { return (metres > 0 ? metres : 0) * 100 + planPadding }

// The scroll position along one side that puts the room's centre in the
// middle of a view `view` px long: the room's corner at `offset` on a plan
// `side` px long, the room `roomPx` long; kept within the plan.
function centreScroll(offset, roomPx, view, side) {
    return Math.max(0, Math.min(side - view, offset + roomPx / 2 - view / 2))
}

function clampLevel(level) {
    level = Math.round(level)
    if (!(level >= 0)) return 0
    return Math.min(level, scales.length - 1)
}

function scale(level) { return scales[clampLevel(level)] }

// A wheel delta of 120 is one step.
function wheelLevel(level, delta) {
    return clampLevel(level + Math.trunc(delta / 120))
}

function toPixels(metres, sc) { return metres * sc }

// Centre of the metre cell holding pixel position px.
function snap(px, sc) { return Math.floor(px / sc) + 0.5 }

function round2(v) { return Math.round(v * 100) / 100 }

// Number of whole cells across a room side (fractions give no partial cell).
function cells(metres) { return metres > 0 ? Math.floor(metres) : 0 }

// Typed text to a number within [min, max], two decimals; NaN when the text
// is not a plain decimal number or lies outside the range.
function parseField(text, min, max) {
    var t = String(text).trim()
    if (!/^-?(\d+(\.\d*)?|\.\d+)$/.test(t))
        return NaN
    var v = round2(Number(t))
    if (!isFinite(v) || v < min || v > max)
        return NaN
    return v
}

// A room side stepped by the plus/minus buttons stays within [min, max].
function stepRoom(value, delta, min, max) {
    return round2(Math.min(max, Math.max(min, value + delta)))
}

var roomLimits = { width: [0, 60], length: [0, 60], height: [0, 50] }
var coordLimits = [-100, 100]
// Mounting and speaker heights, metres.
var heightLimit = 2.74

// Pixels per metre at which a room of w x l metres (whole cells) fills an
// area of areaW x areaH pixels; cells stay square, so the room keeps its
// shape. 0 while the room or the area has no size.
function fitScale(w, l, areaW, areaH) {
    var cw = cells(w), cl = cells(l)
    if (cw <= 0 || cl <= 0 || !(areaW > 0) || !(areaH > 0))
        return 0
    return Math.min(areaW / cw, areaH / cl)
}

// The zoom level whose scale lies nearest to sc.
function nearestLevel(sc) {
    var best = 0
    for (var i = 1; i < scales.length; ++i)
        if (Math.abs(scales[i] - sc) < Math.abs(scales[best] - sc))
            best = i
    return best
}

// The grid lines of a room of `across` x `down` cells of `cell` pixels whose
// corner is at (ox, oy) in a viewport of w x h pixels: only those inside the
// viewport, so drawing the plan costs the same for any room size.
// { x0, y0, x1, y1 } is the room's visible part (empty when x1 <= x0),
// xs and ys the line positions in viewport pixels.
function visibleLines(ox, oy, cell, across, down, w, h) {
    var out = { x0: Math.max(0, ox), y0: Math.max(0, oy),
                x1: Math.min(w, ox + across * cell), y1: Math.min(h, oy + down * cell), xs: [], ys: [] }
    if (!(cell > 0) || out.x1 <= out.x0 || out.y1 <= out.y0)
        return out
    var i
    for (i = Math.max(0, Math.ceil((out.x0 - ox) / cell)); i <= Math.min(across, Math.floor((out.x1 - ox) / cell)); ++i)
        out.xs.push(ox + i * cell)
    for (i = Math.max(0, Math.ceil((out.y0 - oy) / cell)); i <= Math.min(down, Math.floor((out.y1 - oy) / cell)); ++i)
        out.ys.push(oy + i * cell)
    return out
}

// A unit's pickup rings from the outside in, as drawn (radius in the unit
// item's own pixels): omnidirectional (0), sixty (3), forty-five (2),
// thirty degrees (1).
var rings = [{ mode: 0, radius: 120 }, { mode: 3, radius: 90 }, { mode: 2, radius: 60 }, { mode: 1, radius: 30 }]

// The mode of the ring under a point (dx, dy) from the unit's centre: the
// innermost ring whose circle holds it; -1 outside every ring.
function ringAt(dx, dy) {
    var d = Math.sqrt(dx * dx + dy * dy)
    for (var i = rings.length - 1; i >= 0; --i)
        if (d <= rings[i].radius)
            return rings[i].mode
    return -1
}
