/**
 * A picture's size read from its header, so that one too large to decode is
 * refused before any pixel is allocated. The texts match the desktop host's
 * own engine, which refuses the same pictures.
 */

// What the host allows for decoding and preparing one picture.
export const PIXEL_BUDGET = 512 * 1024 * 1024;

export class ImageRefused extends Error {}

export interface ImageSize {
  width: number;
  height: number;
}

const u16be = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];
const u16le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const u24le = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
const u32be = (b: Uint8Array, at: number) => ((b[at] << 24) >>> 0) + ((b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
const ascii = (b: Uint8Array, at: number, n: number) => String.fromCharCode(...b.subarray(at, at + n));

function jpegSize(b: Uint8Array): ImageSize | null {
  let at = 2;
  while (at + 9 < b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1];
    // fill bytes before a marker
    if (marker === 0xff) {
      at++;
      continue;
    }
    // start-of-frame markers carry the size; 0xC4, 0xC8 and 0xCC share the range but are not frames
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
      return { height: u16be(b, at + 5), width: u16be(b, at + 7) };
    at += 2 + u16be(b, at + 2);
  }
  return null;
}

function webpSize(b: Uint8Array): ImageSize | null {
  const chunk = ascii(b, 12, 4);
  if (chunk === 'VP8X' && b.length >= 30) return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  if (chunk === 'VP8L' && b.length >= 25) {
    const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >> 14) & 0x3fff) + 1 };
  }
  if (chunk === 'VP8 ' && b.length >= 30) return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  return null;
}

/** The size a PNG, JPEG, GIF or WebP header states; null for anything else. */
export function imageSize(b: Uint8Array): ImageSize | null {
  if (b.length >= 24 && b[0] === 0x89 && ascii(b, 1, 3) === 'PNG') return { width: u32be(b, 16), height: u32be(b, 20) };
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) return jpegSize(b);
  if (b.length >= 10 && ascii(b, 0, 4) === 'GIF8') return { width: u16le(b, 6), height: u16le(b, 8) };
  if (b.length >= 16 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') return webpSize(b);
  return null;
}

/**
 * The size of a picture that may be decoded, or the refusal the user sees:
 * an unknown format, an empty picture, or one whose pixels need more than
 * the budget.
 */
export function checkImage(b: Uint8Array): ImageSize {
  const size = imageSize(b);
  if (!size) throw new ImageRefused('图片解析失败: not a PNG, JPEG, GIF or WebP image');
  if (size.width === 0 || size.height === 0) throw new ImageRefused('图片尺寸为空');
  const need = size.width * size.height * 4;
  if (need > PIXEL_BUDGET)
    throw new ImageRefused(
      `图片解析失败: image of ${size.width} × ${size.height} pixels needs about ${need} bytes to decode, over the limit of ${PIXEL_BUDGET}`,
    );
  return size;
}

/** The bytes of a data URL (or of bare base64), as the host reads its argument. */
export function dataUrlBytes(image: string): Uint8Array {
  const payload = image.startsWith('data:') ? (image.includes(',') ? image.slice(image.indexOf(',') + 1) : '') : image;
  let binary: string;
  try {
    binary = atob(payload.trim());
  } catch (e) {
    throw new ImageRefused(`图片解码失败: ${e instanceof Error ? e.message : String(e)}`);
  }
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}
