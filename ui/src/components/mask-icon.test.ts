import { Clock, Star } from 'lucide-react';
import { describe, expect, it } from 'vitest';
import { iconMarkup, maskIconClass } from './mask-icon';

const svgOf = (markup: string) => new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;

describe('iconMarkup', () => {
  it.each([
    { name: 'outline icon', Icon: Clock, size: 12, fill: undefined, attrs: { width: '12', height: '12', fill: 'none', stroke: 'currentColor', viewBox: '0 0 24 24' } },
    { name: 'filled icon', Icon: Star, size: 16, fill: 'currentColor', attrs: { width: '16', height: '16', fill: 'currentColor', stroke: 'currentColor' } },
  ])('$name: the library’s SVG, readable as an image of its own', ({ Icon, size, fill, attrs }) => {
    const svg = svgOf(iconMarkup(Icon, size, fill));
    expect(svg.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(svg.getAttribute('xmlns')).toBe('http://www.w3.org/2000/svg');
    for (const [name, value] of Object.entries(attrs)) expect(svg.getAttribute(name), name).toBe(value);
    expect(svg.querySelector('path, circle')).not.toBeNull();
  });
});

describe('maskIconClass', () => {
  it('gives each icon its own rule: its size and a mask of its markup', () => {
    const clock = maskIconClass(Clock, 12);
    const star = maskIconClass(Star, 14, 'currentColor');
    const [clockName, starName] = [clock, star].map((c) => c.split(' ')[1]);
    expect(clock.split(' ')[0]).toBe('icon-mask');
    expect(clockName).not.toBe(starName);
    const rules = [...document.styleSheets].flatMap((s) => [...s.cssRules]).map((r) => r.cssText);
    for (const [name, size, markup] of [[clockName, 12, iconMarkup(Clock, 12)], [starName, 14, iconMarkup(Star, 14, 'currentColor')]] as const) {
      const rule = rules.find((r) => r.startsWith(`.${name} `));
      expect(rule, name).toBeDefined();
      expect(rule).toContain(`width: ${size}px`);
      expect(rule).toContain(`height: ${size}px`);
      expect(rule).toContain(encodeURIComponent(markup));
    }
  });
});
