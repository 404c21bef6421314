import { describe, expect, it } from 'vitest';
import { checkImage, dataUrlBytes, imageSize, PIXEL_BUDGET } from './image-header';

const be32 = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
const png = (w: number, h: number) => new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, ...be32(w), ...be32(h), 8, 6, 0, 0, 0]);
// SOI, an APP0 segment to skip, a DHT (0xC4, no frame), then a baseline frame
const jpeg = (w: number, h: number) =>
  new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc4, 0, 3, 0, 0xff, 0xc0, 0, 11, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 0, 0, 0]);
const gif = (w: number, h: number) => new Uint8Array([71, 73, 70, 56, 57, 97, w & 255, w >> 8, h & 255, h >> 8, 0]);
const riff = (chunk: string, body: number[]) => new Uint8Array([...'RIFF'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0], [...`WEBP${chunk}`].map((c) => c.charCodeAt(0)), [0, 0, 0, 0], body));
// VP8X: flags and reserved, then width-1 and height-1 in 24 bits each
const webpX = (w: number, h: number) => riff('VP8X', [0, 0, 0, 0, (w - 1) & 255, ((w - 1) >> 8) & 255, 0, (h - 1) & 255, ((h - 1) >> 8) & 255, 0]);
// VP8L: a signature byte, then 14 bits of width-1 and 14 of height-1
const webpL = (w: number, h: number) => {
  const bits = (w - 1) | ((h - 1) << 14);
  return riff('VP8L', [0x2f, bits & 255, (bits >> 8) & 255, (bits >> 16) & 255, (bits >>> 24) & 255]);
};

describe('picture size from the header', () => {
  it.each([
    ['PNG', png(1920, 1080), { width: 1920, height: 1080 }],
    ['PNG beyond 31 bits', png(0x80000001, 2), { width: 0x80000001, height: 2 }],
    ['JPEG after other segments', jpeg(640, 480), { width: 640, height: 480 }],
    ['GIF', gif(300, 20), { width: 300, height: 20 }],
    ['extended WebP', webpX(5000, 300), { width: 5000, height: 300 }],
    ['lossless WebP', webpL(1000, 200), { width: 1000, height: 200 }],
    ['anything else', new Uint8Array([66, 77, 0, 0]), null],
    ['a truncated PNG', png(10, 10).subarray(0, 20), null],
    ['a JPEG without a frame', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xd9, 0, 0, 0, 0]), null],
  ])('%s', (_n, bytes, size) => expect(imageSize(bytes)).toEqual(size));
});

describe('pictures the engine refuses', () => {
  it.each([
    ['an empty picture', png(0, 10), '图片尺寸为空'],
    ['pixels beyond the budget', png(16385, 8192), `图片解析失败: image of 16385 × 8192 pixels needs about ${16385 * 8192 * 4} bytes to decode, over the limit of ${PIXEL_BUDGET}`],
    ['a strip with a huge side', png(200_000_000, 1), /^图片解析失败: image of 200000000 × 1 pixels/],
    ['an unknown format', new Uint8Array([1, 2, 3]), '图片解析失败: not a PNG, JPEG, GIF or WebP image'],
  ])('%s', (_n, bytes, message) => expect(() => checkImage(bytes)).toThrow(message));

  it('takes a picture right at the budget', () => {
    expect(checkImage(png(16384, 8192))).toEqual({ width: 16384, height: 8192 });
  });
});

describe('data URL payload', () => {
  it.each([
    ['a data URL', 'data:image/png;base64,AAEC', [0, 1, 2]],
    ['bare base64 with blanks around it', '  AAEC\n', [0, 1, 2]],
    ['a data URL without a comma is empty', 'data:image/png;base64', []],
  ])('%s', (_n, text, bytes) => expect([...dataUrlBytes(text)]).toEqual(bytes));

  it('refuses text that is not base64 with the decoding text', () => {
    expect(() => dataUrlBytes('data:image/png;base64,@@@')).toThrow(/^图片解码失败: /);
  });
});
