"""What Orca speaks of the window, as a keyboard user meets it. The program starts on the
demonstration records with the focus in the product grid on its first product (Микроволновая
печь, warehouse 3). Usage: orca_test.py BIN_DIR, on the desktop of with-accessibility-bus.sh."""
from orca_session import Case, run_groups

# Flat review (KP_Subtract) goes through the window line by line (KP_Page_Up) and item by item
# (KP_Right); KP_Divide clicks the item reviewed.
FLAT_REVIEW = [
    Case("a move in the product grid speaks the next product", keys=["Down"], says=["Мультиварка."]),
    Case("flat review reads the window's lines", keys=["KP_Subtract", "KP_Page_Up", "KP_Page_Up"],
         says=["Войти в режим общего осмотра.", "9\u202f990,00 ₽", "Посудомоечная машина 1"]),
]

run_groups([FLAT_REVIEW])
