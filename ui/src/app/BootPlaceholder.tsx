export function BootPlaceholder() {
  return (
    <div className="app-boot">
      <div className="app-boot-spinner" />
    </div>
  );
}
